// kawarin-cli: the substitution of the window program, for files, scripts and large texts.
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

}  // namespace

int main(int argc, char* argv[])
{
    preferLargePages();
    std::setlocale(LC_ALL, "");
    const Voice voice = voiceFromEnvironment();
    const ParsedOptions parsed = parseOptions(argc, argv);
    if (parsed.error)
        return usageError(*parsed.error, voice);
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(format(voice, Message::Help).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("kawarin-cli " KAWARIN_VERSION);
        return 0;
    }
    try {
        auto [searches, replacements] = options.pairsFile.empty()
            ? std::pair(ListFile::read(options.searchList), ListFile::read(options.replaceList))
            : ListFile::readPairs(options.pairsFile);
        PairLists lists(std::move(searches), std::move(replacements), listEncodingOf(options.listEncoding));
        if (options.check)
            return runCheck(options, voice, std::move(lists));
        return Runner(options, voice, std::move(lists)).run();
    } catch (const FileError& error) {
        std::fprintf(stderr, "kawarin-cli: %s\n", describe(error, voice).c_str());
        return fileStatus;
    }
}
