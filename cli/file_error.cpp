/*
 * Turns failures into FileError values, by throwing or by sorting the exception in flight, and
 * renders them as text.
 */
#include "file_error.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace kawarin::cli {

void throwSystemError(Message message, const std::string& path)
{
    throw FileError{message, {path}, errno};
}

FileError currentFailure(const std::string& name)
{
    try {
        // Rethrows the exception in flight so the handlers below can sort it by type; with none,
        // the program terminates.
        throw;
    } catch (const FileError& error) {
        return error;
    } catch (const std::bad_alloc&) {
        return {Message::OutOfMemory, {name}};
    } catch (const std::length_error&) {  // a string or array larger than the library allows
        return {Message::OutOfMemory, {name}};
    } catch (const std::exception& error) {
        return {Message::Failed, {name, error.what()}};
    }
}

std::string describe(const FileError& error, const Voice& voice)
{
    std::vector<std::string> arguments = error.arguments;
    // The reason goes last, after the file; zero means no system error, so none is added.
    if (error.errorNumber != 0)
        arguments.push_back(reason(voice, error.errorNumber));
    return format(voice, error.message, {arguments.begin(), arguments.end()});
}

}  // namespace kawarin::cli
