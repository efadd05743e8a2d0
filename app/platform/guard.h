#pragma once

#include <exception>

#include "error_box.h"
#include "errors.h"

namespace kawarin::platform {

/// Runs a handler body so that nothing it throws unwinds through Qt's frames: a SilentAbort is
/// dropped, any other exception ends the body and goes to the error box (one that is not a
/// std::exception with an empty text), and the program goes on.
template <class Body>
void guarded(Body&& body) noexcept
{
    try {
        body();
    } catch (const SilentAbort&) {
    } catch (const std::exception& error) {
        showErrorBox(error.what());
    } catch (...) {
        showErrorBox("");
    }
}

}  // namespace kawarin::platform
