// kawarin-cli: the substitution of the window program, for files, scripts and large texts.
#include <langinfo.h>

#include <clocale>
#include <cstdio>
#include <string_view>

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

Encoding terminalEncoding()
{
    const std::string_view codeset = nl_langinfo(CODESET);
    if (codeset == "EUC-JP" || codeset == "EUCJP")
        return Encoding::EucJp;
    if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" || codeset == "WINDOWS-31J")
        return Encoding::Cp932;
    return Encoding::Utf8;
}

int usageError(const UsageError& error, Language language)
{
    std::fprintf(stderr, "kawarin-cli: %s\n%s\n", format(language, error.message, {error.argument}).c_str(),
                 format(language, Message::TryHelp).c_str());
    return usageStatus;
}

}  // namespace

int main(int argc, char* argv[])
{
    preferLargePages();
    std::setlocale(LC_ALL, "");
    const Language language = languageFromEnvironment();
    const ParsedOptions parsed = parseOptions(argc, argv);
    if (parsed.error)
        return usageError(*parsed.error, language);
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(format(language, Message::Help).c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts("kawarin-cli " KAWARIN_VERSION);
        return 0;
    }
    try {
        PairLists lists{ListFile::read(options.searchList), ListFile::read(options.replaceList)};
        return Runner(options, language, terminalEncoding(), std::move(lists)).run();
    } catch (const FileError& error) {
        std::fprintf(stderr, "kawarin-cli: %s\n", describe(error, language).c_str());
        return fileStatus;
    }
}
