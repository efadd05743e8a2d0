// kawarin-cli end to end: the built program on real files, bytes in, bytes out.
#include <gtest/gtest.h>

#include <sstream>

#include "cli_runner.h"

using namespace kawarin::test;

namespace {

const std::string coreData = KAWARIN_CORE_DATA;
const std::string cliData = KAWARIN_CLI_DATA;

struct RoundTrip {
    const char* main;   // sample.<encoding>.txt
    const char* lists;  // search/replace.<encoding>.txt
};

// GoogleTest finds this through the type's namespace; without it a case would be shown as raw
// bytes.
void PrintTo(const RoundTrip& c, std::ostream* os) { *os << c.main << " with " << c.lists << " lists"; }

class RoundTripTest : public testing::TestWithParam<RoundTrip> {};

// Each text comes out in its own encoding, byte for byte as iconv writes the expected text.
TEST_P(RoundTripTest, KeepsTheTextsOwnEncoding)
{
    // For {"cp932", "eucjp"}, sample.cp932.txt is run with search.eucjp.txt and replace.eucjp.txt
    // and must give expected.cp932.txt. The lists' encoding has no part in the expected name, so
    // one file serves all three cp932 cases.
    const RoundTrip& c = GetParam();
    const CliResult result = runCli({{"-s", cliData + "/search." + c.lists + ".txt", "-r",
                                      cliData + "/replace." + c.lists + ".txt",
                                      coreData + "/sample." + c.main + ".txt"}});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out, readFile(cliData + "/expected." + c.main + ".txt"));
}

INSTANTIATE_TEST_SUITE_P(Encodings, RoundTripTest, testing::Values(
    RoundTrip{"utf8", "utf8"}, RoundTrip{"utf8bom", "utf8"}, RoundTrip{"cp932", "utf8"},
    RoundTrip{"eucjp", "utf8"}, RoundTrip{"utf16le", "utf8"}, RoundTrip{"utf16be", "utf8"},
    RoundTrip{"cp932", "cp932"}, RoundTrip{"eucjp", "cp932"}, RoundTrip{"utf8", "eucjp"},
    RoundTrip{"cp932", "eucjp"}, RoundTrip{"utf16le", "eucjp"}),
    [](const testing::TestParamInfo<RoundTrip>& param) {
        // Test names may hold only letters, digits and underscores and must differ, so both parts
        // go in: cp932_lists_utf8.
        return std::string(param.param.main) + "_lists_" + param.param.lists;
    });

/// One small run: list contents, main text, options, and what must come out.
struct Case {
    const char* what;
    std::string search;
    std::string replace;
    std::string main;
    // These go after the lists. No row names a file other than -, so `main` is read from standard
    // input.
    std::vector<std::string> options;
    std::string out;
};

TEST(Matching, CharactersAndBreaks)
{
    // In CP932 ソ is 83 5C, and 5C alone is the backslash: with -e sjis only the lone last byte is
    // replaced, with -e bytes the second half of ソ is too. In the EUC-JP row B0 A4 and A2 A4 are
    // two characters, so the A4 A2 across them is no match. The long row starts with 1,200,000
    // bytes in characters of three, so a prefix whose length is not a multiple of three ends
    // inside one. The last row ends in two bytes of a three-byte character.
    const Case cases[] = {
        {"breaks CR LF, LF, CR and no final break kept", "a\n", "b\n", "a\r\na\na\ra", {}, "b\r\nb\nb\rb"},
        {"JIS-side 〜 finds the CP932 wave dash", "〜\n", "x\n", "a\x81\x60\x82\xA0", {}, "ax\x82\xA0"},
        {"CP932: \\ is never found inside ソ", "\\\n", "/\n", "\x83\x5C\x82\xA0\\", {"-e", "sjis"},
         "\x83\x5C\x82\xA0/"},
        {"bytes: \\ matches inside ソ", "\\\n", "/\n", "\x83\x5C", {"-e", "bytes"}, "\x83/"},
        {"EUC-JP: matches only on character boundaries", "\xA4\xA2\n", "x\n", "\xB0\xA4\xA2\xA4", {"-e", "eucjp"},
         "\xB0\xA4\xA2\xA4"},
        {"standard input as -", "b\n", "c\n", "abc", {"-"}, "acc"},
        {"UTF-8 judged on a prefix that ends inside a character", "さん\n", "様\n", repeated("あ", 400000) + "さん",
         {}, repeated("あ", 400000) + "様"},
        {"UTF-8 cut inside its last character is still UTF-8, the cut bytes kept", "漢字\n", "KANJI\n",
         "漢字です\xE3\x81", {}, "KANJIです\xE3\x81"},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder / "s.txt", c.search);
        writeFile(folder / "r.txt", c.replace);
        std::vector<std::string> args = {"-s", folder / "s.txt", "-r", folder / "r.txt"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CliResult result = runCli({args, c.main});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.out, c.out);
    }
}

struct ErrorCase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    int status;
    std::string out;
    std::string err;
};

TEST(Errors, OneLineNamingTheFileAndTheReason)
{
    TempFolder folder;
    writeFile(folder / "s.txt", "a\n");
    // CP932 has no 𠮷, so this one list works for the UTF-8 texts but not for sjis.txt.
    writeFile(folder / "r.txt", "𠮷\n");
    writeFile(folder / "plain.txt", "a\n");
    // 82 cannot begin a UTF-8 character, so this text is taken for CP932 without -e.
    writeFile(folder / "sjis.txt", "\x82\xA0\n");
    writeFile(folder / "bad932.txt", "\x85\x40\x82\xA0\n\x83\x5C\n");
    // A byte order mark, the lone surrogate D800 and a line feed. The length 6 is needed because
    // of the zero bytes among them.
    writeFile(folder / "bad16.txt", std::string("\xFF\xFE\x00\xD8\n\x00", 6));
    const std::vector<std::string> english = {"LANG=C", "LC_ALL=", "LC_MESSAGES="};
    const std::vector<std::string> japanese = {"LANG=ja_JP.UTF-8", "LC_ALL=", "LC_MESSAGES="};
    // A failing file does not stop the others: the first row still gives the output of both
    // readable texts and ends with 2.
    const ErrorCase cases[] = {
        {"several files, one missing", {"plain.txt", "missing.txt", "plain.txt"}, english, 2, "𠮷\n𠮷\n",
         "kawarin-cli: missing.txt: cannot open: No such file or directory\n"},
        {"Japanese locale", {"missing.txt"}, japanese, 2, "",
         "kawarin-cli: missing.txt: 開けません: そのようなファイルやディレクトリはありません\n"},
        {"entry that CP932 cannot express", {"sjis.txt", "plain.txt"}, english, 2, "𠮷\n",
         "kawarin-cli: r.txt:1: 「𠮷」 (U+20BB7) cannot be expressed in CP932, the encoding of sjis.txt\n"},
        {"UTF-16 that would not come back whole", {"bad16.txt"}, english, 2, "",
         "kawarin-cli: bad16.txt: not valid UTF-16 (unpaired surrogate or odd length); left unchanged\n"},
        {"list entry with bytes that are not CP932", {"-s", "bad932.txt", "plain.txt"}, english, 2, "",
         "kawarin-cli: bad932.txt:1: the entry has bytes that are not CP932, the encoding both lists are read in; "
         "name another with -E, or keep both lists in one encoding\n"},
        {"a folder", {"."}, english, 2, "", "kawarin-cli: .: cannot open: Is a directory\n"},
        {"a missing list", {"-s", "none.txt"}, english, 2, "",
         "kawarin-cli: none.txt: cannot open: No such file or directory\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A row may name -s again; the one given last counts, as the none.txt row shows.
        std::vector<std::string> args = {"-s", "s.txt", "-r", "r.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = runCli({args, "", c.environment, folder.path()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

TEST(Errors, UsageMistakesExitWithOne)
{
    // In order: no lists, an unknown option, an unknown encoding, zero threads, -i without a file,
    // a value for an option that takes none, and an option lacking its value.
    const std::vector<std::vector<std::string>> cases = {
        {"file.txt"},
        {"-s", "s", "-r", "r", "--bogus"},
        {"-s", "s", "-r", "r", "-e", "latin9"},
        {"-s", "s", "-r", "r", "-j", "0"},
        {"-s", "s", "-r", "r", "-i"},
        {"-s", "s", "-r", "r", "--diff=yes"},
        {"-s"},
    };
    for (const auto& args : cases) {
        const CliResult result = runCli({args});
        EXPECT_EQ(result.status, 1) << args.back();
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.ends_with("\nTry 'kawarin-cli --help' for more information.\n")) << result.err;
    }
    EXPECT_EQ(runCli({{"-s", "s", "-r", "r", "-e", "latin9"}}).err,
              "kawarin-cli: unknown encoding 'latin9' (use auto, utf-8, cp932, euc-jp, utf-16 or bytes)\n"
              "Try 'kawarin-cli --help' for more information.\n");
}

TEST(Conventions, HelpAndVersion)
{
    const CliResult help = runCli({{"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: kawarin-cli -s SEARCH_LIST -r REPLACE_LIST [OPTION]... [FILE]...\n"
                                     "  or:  kawarin-cli -p PAIRS [OPTION]... [FILE]...\n"));
    EXPECT_NE(help.out.find("Exit status: 0 on success, 1 on a usage error, 2 when"), std::string::npos);
    // LC_ALL wins over LANG, so the help is Japanese although LANG=C is set.
    const CliResult japanese = runCli({{"-h"}, "", {"LANG=C", "LC_ALL=ja_JP.UTF-8"}});
    EXPECT_TRUE(japanese.out.starts_with("使い方: kawarin-cli")) << japanese.out;
    const CliResult version = runCli({{"--version"}});
    EXPECT_EQ(version.out, "kawarin-cli 1.0.0.0\n");
}

// The names the man page gives for -e, as its source lists them: each in bold, aliases in
// parentheses after it.
std::vector<std::string> manPageEncodingNames()
{
    const std::string page = readFile(KAWARIN_MAN_PAGE);
    // The part wanted runs from the -e entry to the next .TP. Without that entry `start` is npos
    // and substr throws, so the test fails instead of going on with no names.
    const size_t start = page.find(".BR \\-e"), end = page.find(".TP", start);
    std::vector<std::string> names;
    std::istringstream lines(page.substr(start, end - start));
    for (std::string line; std::getline(lines, line);) {
        // Takes a bold line of one word: ".B utf-8" would give utf-8, while a further space rules
        // the line out.
        if (line.starts_with(".B ") && line.find(' ', 3) == std::string::npos)
            names.push_back(line.substr(3));
        // A line "(x, y)" gives x and y: the text up to the closing parenthesis is split at commas
        // and leading blanks are cut. An alias that still holds a space is left out, as is a whole
        // line with a semicolon.
        if (line.starts_with("(") && line.find(';') == std::string::npos) {
            std::istringstream aliases(line.substr(1, line.find(')') - 1));
            for (std::string alias; std::getline(aliases, alias, ',');)
                if (alias = alias.substr(alias.find_first_not_of(' ')); alias.find(' ') == std::string::npos)
                    names.push_back(alias);
        }
    }
    return names;
}

TEST(Conventions, HelpAndManPageNameTheSameEncodingsAndTheManPageIsBuilt)
{
    const std::vector<std::string> names = manPageEncodingNames();
    // Without this, a page from which few or no names were read would let the loop below pass with
    // little tested.
    ASSERT_GE(names.size(), 12u);
    const std::string help = runCli({{"--help"}}).out;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_NE(help.find(name), std::string::npos);
        // Both lists are empty, so the result turns on whether -e accepts the name.
        EXPECT_EQ(runCli({{"-e", name, "-s", "/dev/null", "-r", "/dev/null"}, "x\n"}).status, 0);
    }
    // A built page that is missing reads as empty and so fails the comparison too.
    EXPECT_EQ(readFile(KAWARIN_BUILT_MAN_PAGE), readFile(KAWARIN_MAN_PAGE));
}

}  // namespace
