#pragma once

#include <string>
#include <string_view>

namespace kawarin::platform {

/// The text the error box shows for an exception message: a full stop is added when the message
/// is not empty and its last byte sorts after "." (so after every non-ASCII character, letter and
/// digit, but not after a control character, the space or "!" to ".").
std::string errorBoxText(std::string_view message);

/// Shows the error box: the application title as caption, the stop icon, one OK button, modal
/// to the whole program. Returns when the user has closed it.
void showErrorBox(std::string_view message);

}  // namespace kawarin::platform
