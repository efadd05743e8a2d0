// --diff is a patch: patch(1) applied to the original makes exactly what -i makes, in every
// encoding and line ending, with a byte order mark, and for names diff(1) quotes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "cli_runner.h"
#include "encoding.h"

using namespace kawarin;
using namespace kawarin::test;

namespace {

struct TextFile {
    const char* name;
    Encoding encoding;
    const char* breakText;
    bool bom;
};

std::string fileBytes(const TextFile& file)
{
    std::string text;
    for (const char* line : {"l1", "田中さん the fox", "l3", "l4", "l5", "l6", "l7", "l8", "l9", "佐藤さん"})
        text.append(line).append(file.breakText);
    text += "end";  // no break at the very end
    const std::string bom = file.bom ? std::string(byteOrderMark(file.encoding)) : "";
    return bom + encodeText(text, file.encoding).value();
}

bool patchAvailable() { return std::system("patch --version >/dev/null 2>&1") == 0; }

TEST(DiffPatch, PatchMakesWhatInPlaceMakes)
{
    if (!patchAvailable())
        GTEST_SKIP() << "patch is not installed";
    const TextFile files[] = {
        {"utf8.txt", Encoding::Utf8, "\n", false},     {"utf8 crlf.txt", Encoding::Utf8, "\r\n", false},
        {"utf8-bom.txt", Encoding::Utf8, "\r", true},  {"cp932.txt", Encoding::Cp932, "\r\n", false},
        {"euc\"jp\".txt", Encoding::EucJp, "\r", false}, {"utf16le.txt", Encoding::Utf16Le, "\r\n", true},
        {"utf16be\tcr.txt", Encoding::Utf16Be, "\r", true}, {"名前.txt", Encoding::Utf8, "\n", false},
    };
    for (const TextFile& file : files) {
        SCOPED_TRACE(file.name);
        TempFolder folder;
        writeFile(folder / "s", "さん\nfox\n");
        writeFile(folder / "r", "様\n狐\n");
        const std::string original = fileBytes(file);
        writeFile(folder / file.name, original);
        const CliResult diff = runCli({{"-q", "-s", "s", "-r", "r", "--diff", file.name}, "", {"LANG=C"}, folder.path()});
        ASSERT_EQ(diff.status, 0) << diff.err;
        writeFile(folder / "d.patch", diff.out);
        ASSERT_EQ(runCli({{"-q", "-s", "s", "-r", "r", "-i", file.name}, "", {"LANG=C"}, folder.path()}).status, 0);
        const std::string edited = readFile(folder / file.name);
        ASSERT_NE(edited, original);
        writeFile(folder / file.name, original);
        const std::string command = "cd '" + folder.path() + "' && patch -s -p0 < d.patch";
        const int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << diff.out;
        EXPECT_EQ(readFile(folder / file.name), edited);
    }
}

bool gitAvailable() { return std::system("git --version >/dev/null 2>&1") == 0; }

// Hunks and lines larger than a diff holds in memory wait in a temporary file: lines of context
// of 1.5 MiB, a run of 300,000 changed lines, a changed line of 3 MiB, a line of CR breaks that
// comes in many chunks. The diff is the same: patch(1) and git apply make what -i makes.
TEST(DiffPatch, HunksLargerThanMemoryHoldsApplyAsTheyAre)
{
    if (!patchAvailable() || !gitAvailable())
        GTEST_SKIP() << "patch or git is not installed";
    TempFolder folder;
    writeFile(folder / "s", "さん\n");
    writeFile(folder / "r", "様\n");
    const std::string context(size_t{3} << 19, 'k');
    std::string text = "first\n" + context + "\n" + context + "1\n" + context + "2\n";
    text += repeated("田中さん\n", 300'000) + repeated("unchanged\n", 8);
    text += std::string(size_t{3} << 20, 'x') + "さん\n" + repeated("k\n", 7);
    text += repeated("佐藤さん\r", 200'000) + "\n" + repeated("k\n", 3) + "end さん";
    writeFile(folder / "big.txt", text);
    const auto run = [&](std::vector<std::string> args, const char* temporary = "TMPDIR=") {
        args.insert(args.begin(), {"-q", "-s", "s", "-r", "r"});
        return runCli({args, "", {"LANG=C", temporary}, folder.path()});
    };
    const CliResult diff = run({"--diff", "big.txt"});
    ASSERT_EQ(diff.status, 0) << diff.err;
    writeFile(folder / "d.patch", diff.out);
    ASSERT_EQ(run({"-i", "big.txt"}).status, 0);
    const std::string edited = readFile(folder / "big.txt");
    for (const char* apply : {"patch -s -p0 < d.patch", "git apply -p0 d.patch"}) {
        SCOPED_TRACE(apply);
        writeFile(folder / "big.txt", text);
        const int status = std::system(("cd '" + folder.path() + "' && " + apply).c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(readFile(folder / "big.txt") == edited);
    }
    // The file is where the temporary folder says: where it cannot be made, the diff fails;
    // an ordinary diff needs none.
    const CliResult nowhere = run({"--diff", "big.txt"}, "TMPDIR=/nonexistent/kawarin");
    EXPECT_EQ(nowhere.status, 2);
    EXPECT_EQ(nowhere.err,
              "kawarin-cli: /nonexistent/kawarin: cannot keep a temporary file there: No such file or directory\n");
    writeFile(folder / "small.txt", "田中さん\n");
    const CliResult small = run({"--diff", "small.txt"}, "TMPDIR=/nonexistent/kawarin");
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(small.out, "--- small.txt\n+++ small.txt\n@@ -1,1 +1,1 @@\n-田中さん\n+田中様\n");
}

}  // namespace
