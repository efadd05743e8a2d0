#include "file_error.h"

#include <cerrno>

namespace kawarin::cli {

void throwSystemError(Message message, const std::string& path)
{
    throw FileError{message, {path}, errno};
}

std::string describe(const FileError& error, const Voice& voice)
{
    std::vector<std::string> arguments = error.arguments;
    if (error.errorNumber != 0)
        arguments.push_back(reason(voice, error.errorNumber));
    return format(voice, error.message, {arguments.begin(), arguments.end()});
}

}  // namespace kawarin::cli
