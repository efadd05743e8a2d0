#include "file_error.h"

#include <cerrno>

namespace kawarin::cli {

void throwSystemError(Message message, const std::string& path)
{
    throw FileError{message, {path}, errno};
}

std::string describe(const FileError& error, Language language)
{
    std::vector<std::string> arguments = error.arguments;
    if (error.errorNumber != 0)
        arguments.push_back(reason(language, error.errorNumber));
    return format(language, error.message, {arguments.begin(), arguments.end()});
}

}  // namespace kawarin::cli
