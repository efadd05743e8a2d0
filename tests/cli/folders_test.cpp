// kawarin-cli over folders (-R) and from one pair file (-p).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "cli_runner.h"

using namespace kawarin::test;
namespace fs = std::filesystem;

namespace {

// A tree with what a walk must leave alone: hidden entries, a VCS folder, a binary file, links
// to a folder and to a file outside the walk's own entries, and a file that cannot be worked.
void makeTree(const TempFolder& folder)
{
    // The first path also makes tree and tree/a. `outside` lies beside tree, so a walk of tree can
    // reach it only by following a link.
    for (const char* dir : {"tree/a/b", "tree/.hidden", "tree/.git", "tree/c", "outside"})
        fs::create_directories(folder / dir);
    writeFile(folder / "tree/a/1.txt", "fox\n");
    writeFile(folder / "tree/a/b/2.md", "fox fox\n");
    writeFile(folder / "tree/.hidden/3.txt", "fox\n");
    writeFile(folder / "tree/.git/4.txt", "fox\n");
    // The length is given because the text holds a NUL, at which a plain literal would end. That
    // NUL makes the file binary. Worked as bytes, only the second word matches, since "fo\0x" is
    // not "fox": the file becomes "fo\0x cat\n".
    writeFile(folder / "tree/c/bin.dat", std::string("fo\0x fox\n", 9));
    // Holds no match, so it is the file counted as unchanged when a walk takes it.
    writeFile(folder / "tree/c/5.txt", "dog\n");
    // A UTF-16LE byte order mark, "fox", then the lone high surrogate D800: 10 bytes. The literal
    // is split after \xFE because the f would otherwise be read as another hex digit. The file is
    // full of NUL bytes, yet it must count as failed, not as skipped for being binary.
    writeFile(folder / "tree/c/bad16.txt", std::string("\xFF\xFE" "f\0o\0x\0\x00\xD8", 10));
    writeFile(folder / "outside/6.txt", "fox\n");
    // Link targets are relative to the folder that holds the link: from tree/c, two steps up lead
    // to the top folder.
    fs::create_directory_symlink("../../outside", folder / "tree/c/dirlink");
    fs::create_symlink("../../outside/6.txt", folder / "tree/c/filelink");
    // The lists stay outside tree, so they never enter the counts.
    writeFile(folder / "s", "fox\n");
    writeFile(folder / "r", "cat\n");
}

// One walk over a fresh tree, with the state it must leave behind.
struct WalkCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    // Files not listed here are not compared.
    std::vector<std::pair<std::string, std::string>> after;  ///< files and their content afterwards
    // The start of standard error, with messages on single files before the counts; text after it
    // is not compared.
    std::string summary;
};

// The counts follow from the tree. In the first case 1.txt and 2.md change, 5.txt has no match,
// bin.dat is skipped and bad16.txt fails: 2, 1, 1, 1. Hidden entries, links and files that the
// globs leave out are in no count, so including *.txt brings the skipped ones to 0. One failed
// file makes the status 2, but the others are still rewritten.
TEST(Recursive, WalksSortedSkipsWhatItMustAndGoesOnAfterAFailure)
{
    const std::string bad16 = "kawarin-cli: tree/c/bad16.txt: not valid UTF-16 (unpaired surrogate or odd length); left unchanged\n";
    const WalkCase cases[] = {
        {"in place", {"-i", "tree"}, 2,
         {{"tree/a/1.txt", "cat\n"}, {"tree/a/b/2.md", "cat cat\n"}, {"tree/.hidden/3.txt", "fox\n"},
          {"tree/.git/4.txt", "fox\n"}, {"tree/c/bin.dat", std::string("fo\0x fox\n", 9)}, {"outside/6.txt", "fox\n"}},
         bad16 + "kawarin-cli: files: 2 changed, 1 unchanged, 1 skipped, 1 failed"},
        {"include", {"-i", "--include", "*.txt", "tree"}, 2,
         {{"tree/a/1.txt", "cat\n"}, {"tree/a/b/2.md", "fox fox\n"}},
         bad16 + "kawarin-cli: files: 1 changed, 1 unchanged, 0 skipped, 1 failed"},
        {"exclude a folder and a path", {"-i", "--exclude", "b", "--exclude", "tree/c/*", "tree"}, 0,
         {{"tree/a/1.txt", "cat\n"}, {"tree/a/b/2.md", "fox fox\n"}},
         "kawarin-cli: files: 1 changed, 0 unchanged, 0 skipped, 0 failed"},
        {"hidden and binary on request", {"-i", "--hidden", "-e", "bytes", "--exclude", "bad16.txt", "tree"}, 0,
         {{"tree/.hidden/3.txt", "cat\n"}, {"tree/.git/4.txt", "cat\n"}, {"tree/c/bin.dat", std::string("fo\0x cat\n", 9)},
          {"outside/6.txt", "fox\n"}},
         "kawarin-cli: files: 5 changed, 1 unchanged, 0 skipped, 0 failed"},
        {"one thread gives the same", {"-i", "-j", "1", "tree"}, 2,
         {{"tree/a/1.txt", "cat\n"}, {"tree/a/b/2.md", "cat cat\n"}, {"outside/6.txt", "fox\n"}},
         bad16 + "kawarin-cli: files: 2 changed, 1 unchanged, 1 skipped, 1 failed"},
        // Globs with a '/' are places beneath the folder walked, however it was named.
        {"include a folder's files", {"-i", "--include", "a/*", "tree"}, 0,
         {{"tree/a/1.txt", "cat\n"}, {"tree/a/b/2.md", "cat cat\n"}},
         "kawarin-cli: files: 2 changed, 0 unchanged, 0 skipped, 0 failed"},
        {"include with ./ in front, the folder named with ./", {"-i", "--include", "./a/b/*", "./tree/"}, 0,
         {{"tree/a/1.txt", "fox\n"}, {"tree/a/b/2.md", "cat cat\n"}},
         "kawarin-cli: files: 1 changed, 0 unchanged, 0 skipped, 0 failed"},
        {"exclude a folder beneath another", {"-i", "--exclude", "a/b", "--exclude", "c", "tree"}, 0,
         {{"tree/a/1.txt", "cat\n"}, {"tree/a/b/2.md", "fox fox\n"}},
         "kawarin-cli: files: 1 changed, 0 unchanged, 0 skipped, 0 failed"},
        {"an include that takes nothing says so", {"-i", "--include", "policy/*", "--include", "*.md", "tree"}, 0,
         {{"tree/a/1.txt", "fox\n"}, {"tree/a/b/2.md", "cat cat\n"}},
         "kawarin-cli: warning: --include policy/* matched no file (a GLOB with '/' is a path beneath the folder "
         "walked)\nkawarin-cli: files: 1 changed, 0 unchanged, 0 skipped, 0 failed"},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each case, since the run rewrites the files.
        TempFolder folder;
        makeTree(folder);
        std::vector<std::string> args = {"-s", "s", "-r", "r", "-R"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = runCli({args, "", {"LANG=C"}, folder.path()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.err.starts_with(c.summary)) << result.err;
        for (const auto& [name, content] : c.after)
            EXPECT_EQ(readFile(folder / name), content) << name;
        // Content alone would not show a link replaced by a regular file, so the link itself is
        // checked.
        EXPECT_TRUE(fs::is_symlink(folder / "tree/c/filelink"));
    }
}

TEST(Recursive, DiffIsInSortedOrderAndStandardOutputIsRefused)
{
    TempFolder folder;
    makeTree(folder);
    // bad16.txt is excluded so that the status can be 0. Files without a change, such as 5.txt,
    // add nothing to the diff.
    const CliResult diff = runCli({{"-q", "-s", "s", "-r", "r", "-R", "--diff", "--exclude", "bad16.txt", "tree"},
                                   "", {"LANG=C"}, folder.path()});
    EXPECT_EQ(diff.status, 0);
    EXPECT_EQ(diff.out, "--- tree/a/1.txt\n+++ tree/a/1.txt\n@@ -1,1 +1,1 @@\n-fox\n+cat\n"
                        "--- tree/a/b/2.md\n+++ tree/a/b/2.md\n@@ -1,1 +1,1 @@\n-fox fox\n+cat cat\n");
    // Without a mode that says where the result goes, the command line itself is refused: status 1
    // and the help hint, where a file that fails gives 2.
    const CliResult toOutput = runCli({{"-s", "s", "-r", "r", "-R", "tree"}, "", {"LANG=C"}, folder.path()});
    EXPECT_EQ(toOutput.status, 1);
    EXPECT_EQ(toOutput.err, "kawarin-cli: --recursive needs --in-place, --diff or --check (a folder's files are not written "
                            "to standard output)\nTry 'kawarin-cli --help' for more information.\n");
}

// Unlike a walk's summary, `out` and `err` are compared whole.
struct PairCase {
    const char* what;
    // Written byte for byte to the file p, which some cases pass as a plain list with -s or -r
    // instead.
    std::string pairs;
    std::vector<std::string> args;
    // Standard input: the text when no file is named, or a list when one is given as "-".
    std::string input;
    int status;
    std::string out;
    std::string err;
};

// Pairs apply in order, each to the result of the one before: with a→b and b→c, "ab" becomes "bb",
// then "cc". Only the first TAB splits, so "a\tb\tc" replaces a with "b\tc", and "axa" with x
// removed gives "b\tcb\tc".
TEST(PairFile, OnePairPerLineSplitAtTheFirstTab)
{
    // The CP932 bytes spell さん, a TAB and 様, while the text is UTF-8: the two encodings are
    // independent. An empty line still counts, which is why the line without a TAB is reported as
    // p:4. Findings from --check give status 3, apart from 1 for a refused command line and 2 for
    // a failed run.
    const PairCase cases[] = {
        {"search TAB replacement", "さん\t様\nfox\t狐\n", {"-p", "p"}, "田中さん the fox\n", 0, "田中様 the 狐\n", ""},
        {"split at the first TAB; empty replacement", "a\tb\tc\nx\t\n", {"-p", "p"}, "axa\n", 0, "b\tcb\tc\n", ""},
        {"a CP932 pair file", "\x82\xB3\x82\xF1\t\x97\x6C\n", {"-p", "p"}, "田中さん\n", 0, "田中様\n", ""},
        {"a replacement the text's encoding lacks, named on its line", "a\tb\nさ\t𠮷\n", {"-p", "p", "-e", "cp932"},
         "a\n", 2, "", "kawarin-cli: p:2: 「𠮷」 (U+20BB7) cannot be expressed in CP932, the encoding of -\n"},
        {"a line without a TAB", "a\tb\nno tab\n", {"-p", "p"}, "a\n", 2, "",
         "kawarin-cli: p:2: no TAB between the search text and its replacement\n"},
        {"an empty line is an empty pair; the lines keep their numbers", "a\tb\n\nb\tc\nno tab\n", {"-p", "p"}, "ab\n",
         2, "", "kawarin-cli: p:4: no TAB between the search text and its replacement\n"},
        {"an empty pair changes nothing", "a\tb\n\nb\tc\n", {"-p", "p"}, "ab\n", 0, "cc\n", ""},
        {"--check names an empty pair", "a\tb\n\n", {"-p", "p", "--check"}, "", 3,
         "pair 2: 「」 → 「」\n  The search text is empty: the pair changes nothing.\n"
         "  Suggestion: Fill in the search text, or remove the line from both lists.\n\n"
         "Findings: 1 (2 pairs checked).\n", ""},
        {"with -s", "a\tb\n", {"-p", "p", "-s", "p"}, "a\n", 1, "",
         "kawarin-cli: --pairs cannot be given with --search-list or --replace-list\n"
         "Try 'kawarin-cli --help' for more information.\n"},
        {"a list from standard input", "b\n", {"-s", "-", "-r", "p", "t"}, "a\n", 0, "b\n", ""},
        {"standard input twice", "b\n", {"-s", "-", "-r", "-", "t"}, "a\n", 1, "",
         "kawarin-cli: standard input (-) can be read only once: as one list, or as the text when no file is given\n"
         "Try 'kawarin-cli --help' for more information.\n"},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        writeFile(folder / "p", c.pairs);
        // Used only by the cases that name t, where the text comes from a file because standard
        // input carries a list.
        writeFile(folder / "t", "a\n");
        const CliResult result = runCli({c.args, c.input, {"LANG=C"}, folder.path()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(result.err, c.err);
    }
}

}  // namespace
