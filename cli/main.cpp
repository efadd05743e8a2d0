// kawarin-cli: the substitution of the window program, for files, scripts and large texts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string_view>

#include "check_command.h"
#include "file_error.h"
#include "large_pages.h"
#include "options.h"
#include "pair_lists.h"
#include "runner.h"

using namespace kawarin;
using namespace kawarin::cli;

namespace {

constexpr int usageStatus = 1;
constexpr int fileStatus = 2;

// A closed 0, 1 or 2 would be handed to the next file opened, and a message meant for standard
// error would be written into the user's file. Each gets /dev/null in the mode opposite to its
// use where the user would miss what it carries: reading a closed standard input and writing
// the text to a closed standard output fail as they would have; messages to a closed standard
// error are dropped, as the user asked.
bool openClosedStandardDescriptors()
{
    const int modes[] = {O_WRONLY, O_RDONLY, O_WRONLY};
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        if (::open("/dev/null", modes[fd]) != fd)  // the lowest free number: this one
            return false;
    }
    return true;
}

int usageError(const UsageError& error, const Voice& voice)
{
    std::fprintf(stderr, "kawarin-cli: %s\n%s\n", format(voice, error.message, {error.argument}).c_str(),
                 format(voice, Message::TryHelp).c_str());
    return usageStatus;
}

// The encoding -E names for both lists; UTF-16 without a byte order mark is taken as little-endian.
std::optional<Encoding> listEncodingOf(TextEncoding option)
{
    switch (option) {
    case TextEncoding::Utf8: return Encoding::Utf8;
    case TextEncoding::Cp932: return Encoding::Cp932;
    case TextEncoding::EucJp: return Encoding::EucJp;
    case TextEncoding::Utf16:
    case TextEncoding::Utf16Le: return Encoding::Utf16Le;
    case TextEncoding::Utf16Be: return Encoding::Utf16Be;
    default: return std::nullopt;
    }
}

int fileError(const FileError& error, const Voice& voice)
{
    try {
        std::fprintf(stderr, "kawarin-cli: %s\n", describe(error, voice).c_str());
    } catch (...) {  // no memory left even for the message: its plainest form
        std::fputs("kawarin-cli: out of memory\n", stderr);
    }
    return fileStatus;
}

// A failure outside any one file (converting the lists, a walk): out of memory is said with no
// name but the program's. Call only inside a catch block.
int programFailure(const Voice& voice)
{
    try {
        std::fprintf(stderr, "%s\n", describe(currentFailure("kawarin-cli"), voice).c_str());
    } catch (...) {
        std::fputs("kawarin-cli: out of memory\n", stderr);
    }
    return fileStatus;
}

// Help and version go out through stdio, which only reports a full disk or a closed pipe when
// asked: an answer that never arrived is no success.
int printed(const char* text, const Voice& voice)
{
    errno = 0;
    std::fputs(text, stdout);
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return 0;
    return fileError({Message::CannotWrite, {"standard output"}, errno != 0 ? errno : EIO}, voice);
}

// A list that cannot be held in memory is named like one that cannot be read.
template <class Result>
Result reading(Result (*read)(const std::string&), const std::string& path)
{
    try {
        return read(path);
    } catch (...) {
        throw currentFailure(path);
    }
}

}  // namespace

int main(int argc, char* argv[])
{
    if (!openClosedStandardDescriptors())
        return fileStatus;  // nothing can be opened safely, and there is nowhere to say so
    preferLargePages();
    std::setlocale(LC_ALL, "");
    const Voice voice = voiceFromEnvironment();
    try {
        const ParsedOptions parsed = parseOptions(argc, argv);
        if (parsed.error)
            return usageError(*parsed.error, voice);
        const Options& options = parsed.options;
        if (options.help)
            return printed(format(voice, Message::Help).c_str(), voice);
        if (options.version)
            return printed("kawarin-cli " KAWARIN_VERSION "\n", voice);
        auto [searches, replacements] = options.pairsFile.empty()
            ? std::pair(reading(ListFile::read, options.searchList), reading(ListFile::read, options.replaceList))
            : reading(ListFile::readPairs, options.pairsFile);
        PairLists lists(std::move(searches), std::move(replacements), listEncodingOf(options.listEncoding));
        if (options.check)
            return runCheck(options, voice, std::move(lists));
        return Runner(options, voice, std::move(lists)).run();
    } catch (const FileError& error) {
        return fileError(error, voice);
    } catch (...) {
        return programFailure(voice);
    }
}
