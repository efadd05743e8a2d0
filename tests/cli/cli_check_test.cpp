// kawarin-cli --check end to end: what it reports, its exit status, and that it writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "cli_runner.h"

using namespace kawarin::test;

namespace {

// Lists where pair 1 turns a into b and pair 2 turns b into c give this whole report. It is
// compared byte for byte, blank line and final break included, by the table below and by the test
// with a missing text.
const std::string chainReport =
    "pair 2: 「b」 → 「c」\n"
    "  The replacement of pair 1, 「b」, holds this search text: what pair 1 inserts is replaced again here.\n"
    "  Suggestion: If what pair 1 inserts should stay, put this pair before it.\n"
    "\n"
    "Findings: 1 (2 pairs checked).\n";

// One row is one run. A `search` of "-" is not list content: the loop hands it to -s and writes no
// s.txt, and the list then comes from `input`. In the other rows `input` is the text, or empty.
struct CheckCase {
    const char* what;
    std::string search;
    std::string replace;
    std::vector<std::string> args;  // after the lists; files are in the test's folder
    std::string input;
    int status;
    std::string out;
};

TEST(Check, ReportsOnStandardOutputAndExitsWithThreeWhenSomethingWasFound)
{
    TempFolder folder;
    // This line holds both a and b, so neither pair of the chain is reported as never matched, and
    // the row that maps a to itself counts 1 replacement.
    writeFile(folder / "t.txt", "ab\n");
    const CheckCase cases[] = {
        {"clean lists, no text", "a\nb\n", "x\ny\n", {}, "", 0, "Nothing found (2 pairs checked).\n"},
        {"a chain", "a\nb\n", "b\nc\n", {}, "", 3, chainReport},
        {"a text where both pairs match adds nothing", "a\nb\n", "b\nc\n", {"t.txt"}, "", 3, chainReport},
        {"without FILE no text is read: the search list may come from standard input", "-", "x\ny\n", {},
         "a\nb\n", 0, "Nothing found (2 pairs checked).\n"},
        {"a text from standard input, named -", "a\nq\n", "x\ny\n", {"-"}, "a\n", 3,
         "pair 2: 「q」 → 「y」\n"
         "  The search text never matched in the texts given.\n"
         "  Suggestion: Check its spelling and whether an earlier pair replaced the text first, or remove the "
         "pair.\n\nFindings: 1 (2 pairs checked).\n"},
        {"JSON, nothing found", "a\n", "x\n", {"--json"}, "", 0, "{\"pairs\": 1, \"findings\": []}\n"},
        {"JSON, a text and the counts", "a\n", "a\n", {"--json", "--stats", "t.txt"}, "", 3,
         "{\"pairs\": 1, \"findings\": [\n"
         "  {\"kind\": \"unchanging\", \"pair\": 1, \"pairs\": [1], \"entries\": [{\"pair\": 1, \"search\": \"a\", "
         "\"replacement\": \"a\"}], \"message\": \"The replacement is the search text itself: the pair changes "
         "nothing.\", \"suggestion\": \"Remove the pair; it does not keep the text from later pairs either.\"}\n"
         "], \"replacements\": [\n"
         "  {\"pair\": 1, \"search\": \"a\", \"replacement\": \"a\", \"count\": 1}\n"
         "]}\n"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder / "r.txt", c.replace);
        std::vector<std::string> args = {"--check", "-s", c.search == "-" ? "-" : folder / "s.txt", "-r",
                                         folder / "r.txt"};
        if (c.search != "-")
            writeFile(folder / "s.txt", c.search);
        args.insert(args.end(), c.args.begin(), c.args.end());
        // LC_ALL and LC_MESSAGES come before LANG, and an empty value counts as unset. Emptying
        // both lets LANG=C decide, so the English wording compared below does not depend on the
        // locale the tests are run in.
        const CliResult result = runCli({args, c.input, {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, folder.path()});
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, "");
    }
}

// The lines already holding a replacement are counted in the text's own encoding, UTF-16
// included; -i and --diff do not turn a check into an edit.
TEST(Check, CountsLinesHoldingTheReplacementAndWritesNothing)
{
    TempFolder folder;
    // Pair 1's replacement ユーザー begins with its own search text ユーザ, which is the first finding. 猫
    // stands in neither text, which gives the never-matched finding for pair 2.
    writeFile(folder / "s.txt", "ユーザ\n猫\n");
    writeFile(folder / "r.txt", "ユーザー\n犬\n");
    const std::string cp932 = "\x83\x86\x81\x5B\x83\x55\x81\x5B\r\n\x83\x86\x81\x5B\x83\x55\r\n"  // ユーザー, ユーザ
                              "\x83\x86\x81\x5B\x83\x55\x81\x5B\x82\xC6\x83\x86\x81\x5B\x83\x55\x81\x5B\r\n";
    // The lengths are given because the text ends in a zero byte, the second half of the UTF-16
    // line feed: four characters and a break of 2 bytes each make 10. Without a length the string
    // would stop before that byte.
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("\xE6\x30\xFC\x30\xB6\x30\xFC\x30\n\0", 10);
    writeFile(folder / "t932.txt", cp932);
    writeFile(folder / "t16.txt", utf16);
    const CliResult result = runCli({{"--check", "--json", "-i.bak", "--diff", "-s", "s.txt", "-r", "r.txt",
                                      "t932.txt", "t16.txt"},
                                     "", {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, folder.path()});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.out.find("{\"kind\": \"begins-with-search\", \"pair\": 1, \"pairs\": [1], \"entries\": "
                              "[{\"pair\": 1, \"search\": \"ユーザ\", \"replacement\": \"ユーザー\"}], \"lines\": 3, "),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("{\"kind\": \"never-matched\", \"pair\": 2,"), std::string::npos) << result.out;
    EXPECT_EQ(readFile(folder / "t932.txt"), cp932);
    EXPECT_EQ(readFile(folder / "t16.txt"), utf16);
    EXPECT_FALSE(std::filesystem::exists(folder / "t932.txt.bak"));
}

TEST(Check, WalksFoldersWithRecursive)
{
    TempFolder folder;
    writeFile(folder / "s.txt", "a\nq\n");
    writeFile(folder / "r.txt", "x\ny\n");
    std::filesystem::create_directories(folder / "tree/.hidden");
    writeFile(folder / "tree/1.txt", "a\n");
    // The only q lies in a hidden folder. If the walk entered it, pair 2 would match and the
    // finding below would be gone.
    writeFile(folder / "tree/.hidden/2.txt", "q\n");
    const CliResult result = runCli({{"--check", "-R", "-q", "-s", "s.txt", "-r", "r.txt", "tree"},
                                     "", {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, folder.path()});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_EQ(result.out, "pair 2: 「q」 → 「y」\n"
                          "  The search text never matched in the texts given.\n"
                          "  Suggestion: Check its spelling and whether an earlier pair replaced the text first, or "
                          "remove the pair.\n\nFindings: 1 (2 pairs checked).\n");
    EXPECT_EQ(readFile(folder / "tree/1.txt"), "a\n");
}

TEST(Check, AFileThatCannotBeReadGivesTwoAfterTheReport)
{
    TempFolder folder;
    writeFile(folder / "s.txt", "a\nb\n");
    writeFile(folder / "r.txt", "b\nc\n");
    // The chain is found in the lists alone, so the report is complete though no text could be
    // read. Nothing is said of pairs that never matched, and the status is 2, not the 3 that
    // findings alone would give.
    const CliResult result = runCli({{"--check", "-s", "s.txt", "-r", "r.txt", "missing.txt"},
                                     "", {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, folder.path()});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, chainReport);
    EXPECT_EQ(result.err, "kawarin-cli: missing.txt: cannot open: No such file or directory\n");
}

TEST(Check, StatsAsJsonWithoutCheckGoToStandardErrorBesideTheText)
{
    TempFolder folder;
    // Pair 2 turns a quotation mark into a backslash. JSON strings must escape both, so they come
    // out escaped in the counts and plain in the text.
    writeFile(folder / "s.txt", "a\n\"\n");
    writeFile(folder / "r.txt", "b\n\\\n");
    const CliResult result = runCli({{"--stats", "--json", "-s", "s.txt", "-r", "r.txt"}, "aa\n\"\n",
                                     {"LANG=C", "LC_ALL=", "LC_MESSAGES="}, folder.path()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "bb\n\\\n");
    EXPECT_EQ(result.err, "{\"replacements\": [\n"
                          "  {\"pair\": 1, \"search\": \"a\", \"replacement\": \"b\", \"count\": 2},\n"
                          "  {\"pair\": 2, \"search\": \"\\\"\", \"replacement\": \"\\\\\", \"count\": 1}\n"
                          "], \"files\": [\n"
                          "  {\"file\": \"-\", \"text\": \"UTF-8\", \"lists\": \"UTF-8\"}\n"
                          "]}\n");
}

TEST(Check, JsonAloneIsAUsageError)
{
    // Neither list is written for this run. The message expected is about the options, so they are
    // judged before a list is opened.
    const CliResult result = runCli({{"--json", "-s", "s.txt", "-r", "r.txt"}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "kawarin-cli: --json needs --check or --stats\n"
                          "Try 'kawarin-cli --help' for more information.\n");
}

}  // namespace
