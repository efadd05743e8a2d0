// Writing pieces: more than one system call can take, to a reader that takes them slowly
// while signals interrupt the writes.
#include "vector_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <thread>

#include "file_error.h"

using namespace kawarin::cli;

namespace {

std::atomic<int> interruptions = 0;

/// A timer signal every 200 µs whose handler does not restart system calls, so that a write
/// blocked on a full pipe returns what it wrote so far, or fails with EINTR.
class InterruptingTimer {
public:
    InterruptingTimer()
    {
        struct sigaction action {};
        action.sa_handler = [](int) { ++interruptions; };
        sigaction(SIGALRM, &action, &saved_);
        const itimerval every{{0, 200}, {0, 200}};
        setitimer(ITIMER_REAL, &every, nullptr);
    }
    ~InterruptingTimer()
    {
        const itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &saved_, nullptr);
    }

private:
    struct sigaction saved_ {};
};

TEST(VectorWriter, ManyPiecesThroughShortAndInterruptedWrites)
{
    std::vector<std::string> texts;
    for (size_t i = 0; i < 5 * IOV_MAX; ++i)
        texts.push_back(std::string(i % 7 == 0 ? 0 : i % 400, static_cast<char>('a' + i % 26)));
    std::vector<iovec> pieces;
    std::string expected;
    for (std::string& text : texts) {
        pieces.push_back({text.data(), text.size()});
        expected += text;
    }
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    std::string received;
    std::thread slowReader([&] {
        sigset_t timer;  // the signals are for the writing thread
        sigemptyset(&timer);
        sigaddset(&timer, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &timer, nullptr);
        char buffer[4096];
        while (const ssize_t got = ::read(ends[0], buffer, sizeof buffer)) {
            if (got > 0)
                received.append(buffer, static_cast<size_t>(got));
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    {
        const InterruptingTimer timer;
        writeAllPieces(ends[1], pieces, "pipe");
    }
    ::close(ends[1]);
    slowReader.join();
    ::close(ends[0]);
    EXPECT_GT(interruptions, 0);
    EXPECT_TRUE(received == expected) << "received " << received.size() << " of " << expected.size() << " bytes";
}

TEST(VectorWriter, AFailureNamesTheOutput)
{
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);
    const sighandler_t saved = ::signal(SIGPIPE, SIG_IGN);
    std::string text = "lost";
    const iovec piece{text.data(), text.size()};
    try {
        writeAllPieces(ends[1], {&piece, 1}, "standard output");
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.arguments, std::vector<std::string>{"standard output"});
        EXPECT_EQ(error.errorNumber, EPIPE);
    }
    ::signal(SIGPIPE, saved);
    ::close(ends[1]);
}

}  // namespace
