/*
 * Turns argv into an Options value, or into the one usage error that stopped it. parseOptions
 * drives getopt_long over the two option tables; applyOption stores what comes back, and
 * rejectedOption words what getopt refuses. Once the loop ends, the remaining words become the
 * files, and checkCombination judges the settings together, since no single option can tell
 * whether another will follow. Parsing goes through getopt's global state (optind, optarg,
 * optopt), so two calls must not run at the same time.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace kawarin::cli {
namespace {

// Starts at 256, above any character code, so that these values cannot clash with the letters that
// share applyOption's switch.
enum LongOnly { DiffOption = 256, StatsOption, IncludeOption, ExcludeOption, HiddenOption, CheckOption, JsonOption };

// An option with a short form returns that letter, so both spellings reach the same case. The
// all-zero entry ends the table for getopt_long and must stay last; rejectedOption leaves it out
// of its search because its name is null.
const option longOptions[] = {
    {"search-list", required_argument, nullptr, 's'},
    {"replace-list", required_argument, nullptr, 'r'},
    {"pairs", required_argument, nullptr, 'p'},
    {"encoding", required_argument, nullptr, 'e'},
    {"list-encoding", required_argument, nullptr, 'E'},
    {"in-place", optional_argument, nullptr, 'i'},
    {"diff", no_argument, nullptr, DiffOption},
    {"stats", no_argument, nullptr, StatsOption},
    {"recursive", no_argument, nullptr, 'R'},
    {"include", required_argument, nullptr, IncludeOption},
    {"exclude", required_argument, nullptr, ExcludeOption},
    {"hidden", no_argument, nullptr, HiddenOption},
    {"check", no_argument, nullptr, CheckOption},
    {"json", no_argument, nullptr, JsonOption},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes getopt return ':' for a missing argument, which keeps it apart from '?'
// for an unknown option. "i::" takes its suffix only when attached: "-i.bak" sets one, while in
// "-i .bak" the second word is a file.
constexpr const char* shortOptions = ":s:r:p:e:E:i::j:qvhVR";

// Names must be in lower case here, because encodingFromName lowers its input before comparing.
const std::pair<const char*, TextEncoding> encodingNames[] = {
    {"auto", TextEncoding::Auto},
    {"utf-8", TextEncoding::Utf8}, {"utf8", TextEncoding::Utf8},
    {"cp932", TextEncoding::Cp932}, {"ms932", TextEncoding::Cp932}, {"windows-31j", TextEncoding::Cp932},
    {"shift_jis", TextEncoding::Cp932}, {"shift-jis", TextEncoding::Cp932}, {"sjis", TextEncoding::Cp932},
    {"x-sjis", TextEncoding::Cp932}, {"ms_kanji", TextEncoding::Cp932}, {"csshiftjis", TextEncoding::Cp932},
    {"euc-jp", TextEncoding::EucJp}, {"eucjp", TextEncoding::EucJp}, {"euc_jp", TextEncoding::EucJp},
    {"ujis", TextEncoding::EucJp}, {"euc-jp-ms", TextEncoding::EucJp}, {"eucjp-ms", TextEncoding::EucJp},
    {"cseucpkdfmtjapanese", TextEncoding::EucJp},
    {"utf-16", TextEncoding::Utf16}, {"utf16", TextEncoding::Utf16},
    {"utf-16le", TextEncoding::Utf16Le}, {"utf16le", TextEncoding::Utf16Le},
    {"utf-16be", TextEncoding::Utf16Be}, {"utf16be", TextEncoding::Utf16Be},
    {"bytes", TextEncoding::Bytes}, {"binary", TextEncoding::Bytes}, {"raw", TextEncoding::Bytes},
};

// Accepts 1 to 1024 in plain digits. An explicit 0 is refused, though it is the default in
// Options.
std::optional<unsigned> parseJobs(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing text: "8x" parses as 8 but stops at the 'x'.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 1024)
        return std::nullopt;
    return value;
}

// What getopt rejected, as the user wrote it: a long option up to its '=', or a short one.
UsageError rejectedOption(int code, char* const argv[], int index)
{
    const std::string word = index > 0 ? argv[index - 1] : "";
    if (word.starts_with("--")) {
        const size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const bool known = std::any_of(std::begin(longOptions), std::end(longOptions) - 1,
                                       [&](const option& o) { return name.substr(2) == o.name; });
        // "--diff=yes" comes back as '?' although the option exists, so it is reported as an
        // unexpected argument to "--diff"; "--nope=1" stays an unknown option, "--nope".
        if (code == '?' && known && equals != std::string::npos)
            return {Message::UnexpectedArgument, name};
        return {code == '?' ? Message::UnknownOption : Message::MissingArgument, name};
    }
    const std::string name = std::string("-") + static_cast<char>(optopt);
    return {code == '?' ? Message::UnknownOption : Message::MissingArgument, name};
}

// A repeated option overwrites its earlier value, except --include and --exclude, which
// accumulate.
std::optional<UsageError> applyOption(Options& options, int code, const char* argument)
{
    const std::string value = argument ? argument : "";
    switch (code) {
    case 's': options.searchList = value; break;
    case 'r': options.replaceList = value; break;
    case 'p': options.pairsFile = value; break;
    case 'e':
        if (const auto encoding = encodingFromName(value))
            options.encoding = *encoding;
        else
            return UsageError{Message::UnknownEncoding, value};
        break;
    case 'E':
        // Bytes is a valid name for -e but is refused here, which keeps listEncoding's promise in
        // Options.
        if (const auto encoding = encodingFromName(value); encoding && encoding != TextEncoding::Bytes)
            options.listEncoding = *encoding;
        else
            return UsageError{Message::UnknownListEncoding, value};
        break;
    // Without a suffix the value is empty, so a later plain "-i" also drops the suffix of an
    // earlier "-i.bak".
    case 'i': options.inPlace = true; options.backupSuffix = value; break;
    case DiffOption: options.diff = true; break;
    case StatsOption: options.stats = true; break;
    case 'R': options.recursive = true; break;
    case IncludeOption: options.include.push_back(value); break;
    case ExcludeOption: options.exclude.push_back(value); break;
    case HiddenOption: options.hidden = true; break;
    case CheckOption: options.check = true; break;
    case JsonOption: options.json = true; break;
    case 'j':
        if (const auto jobs = parseJobs(value))
            options.jobs = *jobs;
        else
            return UsageError{Message::BadJobs, value};
        break;
    case 'q': options.quiet = true; break;
    case 'v': options.verbose = true; break;
    case 'h': options.help = true; break;
    case 'V': options.version = true; break;
    }
    return std::nullopt;
}

// The order of the tests decides which mistake is reported when there are several.
std::optional<UsageError> checkCombination(const Options& options)
{
    // Lets "--help" stand alone, without the lists that are otherwise required.
    if (options.help || options.version)
        return std::nullopt;
    const bool twoLists = !options.searchList.empty() || !options.replaceList.empty();
    if (!options.pairsFile.empty() && twoLists)
        return UsageError{Message::PairsAndLists, {}};
    if (options.pairsFile.empty() && (options.searchList.empty() || options.replaceList.empty()))
        return UsageError{Message::MissingLists, {}};
    if (options.json && !options.check && !options.stats)
        return UsageError{Message::JsonWithoutReport, {}};
    // A check without files reads the lists only.
    const bool readsStandardInput = (options.files.empty() && !options.check)
        || std::find(options.files.begin(), options.files.end(), "-") != options.files.end();
    // Each comparison adds 0 or 1. With "-s -" and no files, the list and the main text both want
    // standard input: 1 + 1 is over the limit.
    const int listsFromInput = (options.searchList == "-") + (options.replaceList == "-") + (options.pairsFile == "-");
    if (listsFromInput + (readsStandardInput ? 1 : 0) > 1)
        return UsageError{Message::StandardInputTwice, {}};
    if (options.recursive && !options.inPlace && !options.diff && !options.check)
        return UsageError{Message::RecursiveNeedsTarget, {}};
    if (options.inPlace && !options.diff && !options.check && readsStandardInput)
        return UsageError{Message::InPlaceStandardInput, {}};
    return std::nullopt;
}

}  // namespace

std::optional<TextEncoding> encodingFromName(std::string name)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, which bytes above 0x7F could give.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const auto& [known, encoding] : encodingNames)
        if (name == known)
            return encoding;
    return std::nullopt;
}

ParsedOptions parseOptions(int argc, char* const argv[])
{
    ParsedOptions parsed;
    optind = 0;  // rescan from the start, also on a second call
    // Keeps getopt from printing its own messages; errors leave only through the returned
    // UsageError.
    opterr = 0;
    int code = 0;
    while ((code = getopt_long(argc, argv, shortOptions, longOptions, nullptr)) != -1) {
        if (code == '?' || code == ':') {
            parsed.error = rejectedOption(code, argv, optind);
            return parsed;
        }
        if ((parsed.error = applyOption(parsed.options, code, optarg)))
            return parsed;
    }
    // getopt_long moves operands behind the options as it scans, so files may stand between
    // options, unless POSIXLY_CORRECT is set.
    parsed.options.files.assign(argv + optind, argv + argc);
    // Must precede checkCombination, which would take an empty file list for standard input.
    if (parsed.options.recursive && parsed.options.files.empty())
        parsed.options.files = {"."};  // a walk with no folder named walks the current one
    parsed.error = checkCombination(parsed.options);
    return parsed;
}

}  // namespace kawarin::cli
