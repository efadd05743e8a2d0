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

}  // namespace
