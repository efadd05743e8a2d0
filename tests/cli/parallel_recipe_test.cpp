// The README's recipes for spreading work with GNU parallel give, byte for byte, what one
// kawarin-cli run gives.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "cli_runner.h"

using namespace kawarin::test;

namespace {

// A command that did not exit normally gives -1, which no exit status equals, so a comparison with
// 0 fails for it too.
int shell(const std::string& command)
{
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Each line holds ファイル once and 指定 twice, so a line lost or left unreplaced shows. The seed scales
// the line numbers (with 7, the third line begins 行14), which makes the texts of different seeds
// differ.
std::string someText(int seed)
{
    std::string text;
    for (int line = 0; line < 4000; ++line)
        text += "行" + std::to_string(line * seed) + "：ファイルを指定して、さらに指定する\r\n";
    return text;
}

TEST(ParallelRecipe, OneHugeFileCutOnLinesAndOneJobPerFile)
{
    if (shell("parallel --version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GNU parallel is not installed";
    TempFolder folder;
    writeFile(folder / "s", "ファイル\n指定\n");
    writeFile(folder / "r", "file\nspecify\n");
    writeFile(folder / "big.txt", someText(7));
    const std::string cli = KAWARIN_CLI;
    const CliResult whole = runCli({{"-q", "-e", "utf-8", "-s", "s", "-r", "r", "big.txt"}, "", {"LANG=C"}, folder.path()});
    ASSERT_EQ(whole.status, 0);
    // --pipe cuts the input at line ends into blocks of about 20 KB, here a dozen or so, each read
    // by its own process. -k prints the results in input order; without it, two jobs could finish
    // out of turn and swap blocks.
    ASSERT_EQ(shell("cd '" + folder.path() + "' && parallel --will-cite --pipe --block 20k -k -j 2 '" + cli
                    + "' -q -e utf-8 -s s -r r < big.txt > piped.txt"),
              0);
    EXPECT_EQ(readFile(folder / "piped.txt"), whole.out);

    // Both folders get the same six texts: one run walks the first, while the second gets a
    // process per file. The names pass between find and parallel ended by NUL bytes.
    shell("mkdir -p '" + folder / "one" + "' '" + folder / "many" + "'");
    for (int i = 1; i <= 6; ++i) {
        writeFile(folder / ("one/" + std::to_string(i) + ".txt"), someText(i));
        writeFile(folder / ("many/" + std::to_string(i) + ".txt"), someText(i));
    }
    ASSERT_EQ(runCli({{"-q", "-s", "s", "-r", "r", "-R", "-i", "one"}, "", {"LANG=C"}, folder.path()}).status, 0);
    ASSERT_EQ(shell("cd '" + folder.path() + "' && find many -type f -print0 | parallel --will-cite -0 -j 2 '" + cli
                    + "' -q -s s -r r -i {}"),
              0);
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(readFile(folder / ("many/" + std::to_string(i) + ".txt")),
                  readFile(folder / ("one/" + std::to_string(i) + ".txt")));
}

}  // namespace
