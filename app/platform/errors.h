#pragma once

#include <exception>
#include <stdexcept>

namespace kawarin::platform {

/// A failure the platform reports to the user; its message is UTF-8 and is shown as it stands.
class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The silent exception: it ends a handler without an error box.
class SilentAbort : public std::exception {
public:
    const char* what() const noexcept override { return "aborted"; }
};

}  // namespace kawarin::platform
