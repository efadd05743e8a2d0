#pragma once

#include <string>
#include <vector>

#include "messages.h"

namespace kawarin::cli {

/// Why a file could not be worked: the message and its arguments (the file first), and the
/// system error number when there is one. The one error type of the file layer; main shows it.
struct FileError {
    Message message;
    std::vector<std::string> arguments;
    int errorNumber = 0;
};

/// Throws the FileError for a failed system call on `path`, with errno as the reason.
[[noreturn]] void throwSystemError(Message message, const std::string& path);

/// The FileError for the exception being handled, which `name` was being worked when it came:
/// running out of memory and other failures of the library become messages naming the file
/// too. Call only inside a catch block; rethrows what is no standard exception.
FileError currentFailure(const std::string& name);

/// The one-line text of an error, in the voice's language and charset.
std::string describe(const FileError& error, const Voice& voice);

}  // namespace kawarin::cli
