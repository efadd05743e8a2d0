#include "progress.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "cli_runner.h"

using kawarin::cli::fitColumns;
using kawarin::cli::progressLine;
using kawarin::cli::ProgressCounts;

TEST(Progress, FitsTheLineToTheTerminalsColumns)
{
    const struct {
        const char* text;
        size_t columns;
        const char* fitted;
    } cases[] = {
        {"book.txt", 20, "book.txt"},
        {"chapters/book.txt", 10, "...ook.txt"},
        {"原稿/第一章.txt", 11, "...一章.txt"},  // wide characters take two columns each
        {"原稿/第一章.txt", 10, "...章.txt"},    // a wide character never straddles the edge
        {"\xB8\xB6\xB9\xC6.txt", 6, "...txt"},  // EUC-JP bytes: one column each
        {"abc", 2, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fitColumns(c.text, c.columns), c.fitted);
    }
}

// 45 MB of 100 in 10 s: 4.5 MB/s, 12 s left. The percentage is the last to go.
TEST(Progress, ANarrowTerminalKeepsThePercentageLongest)
{
    const ProgressCounts walk{45'000'000, 100'000'000, 12, 345}, file{45'000'000, 100'000'000};
    const struct {
        const char* name;
        ProgressCounts counts;
        size_t columns;
        const char* line;
    } cases[] = {
        {"", walk, 79, " 12/345 files [##########--------------] 45% 45.0 MB  4.5 MB/s  0:12 left"},
        {"", walk, 40, " 12/345 files 45% 45.0 MB  0:12 left"},
        {"", walk, 29, " 12/345 files 45%  0:12 left"},
        {"", walk, 20, " 45%  0:12 left"},
        {"", walk, 4, "45%"},
        {"book.txt", file, 29, "book.txt 45%  0:12 left"},
        {"a-rather-long-file-name.txt", file, 29, "...le-name.txt 45%  0:12 left"},
        {"book.txt", {45'000'000, 0}, 29, "book.txt 45.0 MB"},  // a pipe: no size, no percentage
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.columns);
        EXPECT_EQ(progressLine(c.name, c.counts, 10.0, c.columns), c.line);
    }
}

// The bar shows only after a moment, so the walk reads a FIFO that is written to late; what the
// terminal receives must clear the bar before the summary, which would otherwise end its line.
TEST(Progress, TheWalksSummaryStartsALineOfItsOwn)
{
    using namespace kawarin::test;
    TempFolder folder;
    writeFile(folder / "s", "fox\n");
    writeFile(folder / "r", "cat\n");
    ASSERT_EQ(::mkfifo((folder / "slow").c_str(), 0600), 0);
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const winsize size{24, 30, 0, 0};
    ASSERT_EQ(::ioctl(terminal, TIOCSWINSZ, &size), 0);
    const int pid = startCliWith({"-s", "s", "-r", "r", "-R", "--diff", "slow"}, folder.path(), "/dev/null",
                                 ::ptsname(terminal));
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    std::ofstream(folder / "slow") << "fox\n";
    std::string seen;
    char buffer[256];
    for (ssize_t got; (got = ::read(terminal, buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<size_t>(got));
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(terminal);
    EXPECT_NE(seen.find("MB/s"), std::string::npos) << seen;  // the bar was drawn
    EXPECT_NE(seen.find("\r\033[Kkawarin-cli: files: 1 changed, 0 unchanged"), std::string::npos) << seen;
}
