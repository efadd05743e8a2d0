// kawarin-cli output: diff, stats, and the same text whatever the chunking and threads.
#include <gtest/gtest.h>

#include <random>

#include "cli_runner.h"
#include "list_file.h"
#include "substitution.h"

using namespace kawarin::test;

namespace {

TEST(Diff, UnifiedWithThreeLinesOfContextInTheFilesOwnBytes)
{
    TempFolder folder;
    writeFile(folder / "s.txt", "表\n");
    writeFile(folder / "r.txt", "裏\n");
    std::string text;  // CP932: changes on lines 2 and 12, the last line without a break
    for (int line = 1; line <= 12; ++line) {
        if (line == 2 || line == 12)
            text += line == 2 ? "\x95\x5C\n" : "x\x95\x5C";
        else
            text.append("l").append(std::to_string(line)).append("\n");
    }
    writeFile(folder / "a.txt", text);
    const CliResult result = runCli({{"-s", "s.txt", "-r", "r.txt", "--diff", "-e", "cp932", "a.txt"}, "",
                                     {"LANG=C", "LC_ALL="}, folder.path()});
    EXPECT_EQ(result.status, 0) << result.err;
    // In the file's own bytes, as diff(1) prints them, so that patch(1) can apply it.
    EXPECT_EQ(result.out,
              "--- a.txt\n+++ a.txt\n"
              "@@ -1,5 +1,5 @@\n l1\n-\x95\x5C\n+\x97\xA0\n l3\n l4\n l5\n"
              "@@ -9,4 +9,4 @@\n l9\n l10\n l11\n-x\x95\x5C\n\\ No newline at end of file\n+x\x97\xA0\n"
              "\\ No newline at end of file\n");
    EXPECT_EQ(readFile(folder / "a.txt"), text);
}

// The engine's own counts only when asked for, after how each file was read.
TEST(Stats, CountsPerPairAndListsDeadEntries)
{
    TempFolder folder;
    writeFile(folder / "s.txt", "さん\nfoo\n様\n");
    writeFile(folder / "r.txt", "様\nbar\n殿\n");
    writeFile(folder / "a.txt", "田中さん、佐藤さん\n");
    writeFile(folder / "b.txt", "鈴木さん\n");
    const std::string counts = "replacements per pair (3 pairs):\n"
                               "         3  1: さん → 様\n"
                               "         0  2: foo → bar\n"
                               "         3  3: 様 → 殿\n"
                               "pairs that never matched: 1\n"
                               "  2: foo → bar\n";
    for (const bool verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "-v" : "plain");
        std::vector<std::string> args = {"-s", "s.txt", "-r", "r.txt", "--stats", "a.txt", "b.txt"};
        if (verbose)
            args.push_back("-v");
        const CliResult result = runCli({args, "", {"LANG=C", "LC_ALL="}, folder.path()});
        EXPECT_EQ(result.out, "田中殿、佐藤殿\n鈴木殿\n");
        EXPECT_EQ(result.err, verbose ? "kawarin-cli: a.txt: read as UTF-8, lists as UTF-8\n"
                                        "kawarin-cli: b.txt: read as UTF-8, lists as UTF-8\n" + counts +
                                            "lines worked by strategy: pairs 2, one-pass 0, pieces 0, segments 0, dense 0\n"
                                      : counts);
    }
}

// A text of several chunks, one line longer than a chunk, and no final break.
std::string bigText()
{
    std::mt19937 random(7);
    const char* words[] = {"さん", "田中", "abc", "ab", "表", "\r\n", "\n", "\r", " "};
    std::string text;
    while (text.size() < (size_t{11} << 20))
        text += words[random() % 9];
    text += std::string(size_t{5} << 20, 'a') + "さん\n";
    for (int i = 0; i < 1000; ++i)
        text += words[random() % 9];
    return text + "end";
}

// Lists whose replacements make occurrences, and a glossary whose texts settle: the long line
// is then cut in segments, worked on as many threads as there are and written out in parts.
TEST(Streaming, SameOutputOnOneAndTwoThreadsAsTheEngineOnTheWholeText)
{
    TempFolder folder;
    const std::string text = bigText();
    writeFile(folder / "big.txt", text);
    const struct {
        std::string search, replace;
        bool segments;
    } lists[] = {{"さん\nab\naa\n表\n", "様さん\nb\nxa\n\n", false}, {"さん\nab\n表\n", "様\nX\nZ\n", true}};
    for (const auto& list : lists) {
        SCOPED_TRACE(list.replace);
        writeFile(folder / "s.txt", list.search);
        writeFile(folder / "r.txt", list.replace);
        const kawarin::Substitution substitution(kawarin::splitListEntries(list.search),
                                                 kawarin::splitListEntries(list.replace), kawarin::Charset::Utf8);
        kawarin::Workspace workspace(substitution);
        std::string expected;
        substitution.substituteText(text, expected, workspace);
        ASSERT_NE(expected, text);
        EXPECT_EQ(workspace.strategyCounts()[size_t(kawarin::Strategy::Segments)] > 0, list.segments);
        for (const char* jobs : {"1", "2", "3"}) {
            SCOPED_TRACE(jobs);
            const CliResult result = runCli({{"-q", "-j", jobs, "-s", "s.txt", "-r", "r.txt", "big.txt"}, "",
                                             {"LANG=C"}, folder.path()});
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_TRUE(result.out == expected) << "outputs differ, sizes " << result.out.size() << " and "
                                                << expected.size();
        }
    }
}

// Thousands of changed lines per chunk, each between unchanged lines long enough to be written
// from the input: more pieces per chunk than one writev takes. Also a changed line longer than
// a chunk, and CR LF breaks throughout.
std::string manyPiecesText()
{
    std::string text;
    const std::string keep(700, 'k');
    for (int i = 0; i < 6000; ++i)
        text += "田中さん\r\n" + keep + std::to_string(i) + "\r\n";
    text += std::string(size_t{3} << 20, 'x') + "さん\r\n";
    for (int i = 0; i < 2000; ++i)
        text += "さん" + keep + "\r\n";
    return text;
}

TEST(Streaming, ManyPiecesTheSameOnStandardOutputInPlaceAndInDiffWhateverTheThreads)
{
    TempFolder folder;
    writeFile(folder / "s.txt", "さん\n");
    writeFile(folder / "r.txt", "様\n");
    const std::string text = manyPiecesText();
    std::string expected = text;
    for (size_t at = 0; (at = expected.find("さん", at)) != std::string::npos;)
        expected.replace(at, 6, "様");
    const auto run = [&](std::vector<std::string> options) {
        options.insert(options.end(), {"-q", "-s", "s.txt", "-r", "r.txt"});
        return runCli({options, "", {"LANG=C"}, folder.path()});
    };
    writeFile(folder / "big.txt", text);
    const CliResult diff = run({"-j", "1", "--diff", "big.txt"});
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        const CliResult out = run({"-j", jobs, "big.txt"});
        EXPECT_EQ(out.status, 0) << out.err;
        EXPECT_TRUE(out.out == expected) << "outputs differ, sizes " << out.out.size() << " and " << expected.size();
        EXPECT_TRUE(run({"-j", jobs, "--diff", "big.txt"}).out == diff.out);
        writeFile(folder / "edit.txt", text);
        EXPECT_EQ(run({"-j", jobs, "-i", "edit.txt"}).status, 0);
        EXPECT_TRUE(readFile(folder / "edit.txt") == expected);
    }
    size_t removed = 0;  // every changed line once, none split at a chunk's end
    for (size_t at = 0; (at = diff.out.find("\n-", at)) != std::string::npos; ++at)
        ++removed;
    EXPECT_EQ(removed, 6000u + 1 + 2000);
}

}  // namespace
