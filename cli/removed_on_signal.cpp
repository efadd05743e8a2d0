#include "removed_on_signal.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

namespace kawarin::cli {
namespace {

// The handler may only read memory that is complete, so each name sits in a fixed buffer that
// its state publishes once written. A slot the handler is removing is never filled again, so
// it never reads a name half overwritten.
enum State : int { Free, Creating, Kept, Removing };

struct Slot {
    std::atomic<int> state{Free};
    char path[PATH_MAX]{};  // all zero: the table is constant-initialized, in pages never touched
};

// Two names per file being rewritten (its temporary file and its backup's staging name), for
// as many files at once as there are threads. Pages of slots never used are never touched:
// constinit keeps the compiler from zeroing them at start (a page fault each, ~4 ms).
constinit Slot slots[256];

// Set by the handler before it looks at the slots; a name begun after that is not made.
std::atomic<bool> ending{false};

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

bool anyCreating()
{
    for (const Slot& slot : slots)
        if (slot.state.load() == Creating)
            return true;
    return false;
}

extern "C" void removeKeptNames(int signalNumber)
{
    const int savedErrno = errno;
    ending.store(true);
    // Another thread may be between making a file and keeping its name: it takes microseconds,
    // but give up after a second rather than hang the end of the program.
    const struct timespec millisecond {0, 1000000};
    for (int round = 0; round < 1000 && anyCreating(); ++round)
        ::nanosleep(&millisecond, nullptr);
    for (Slot& slot : slots) {
        int expected = Kept;
        if (slot.state.compare_exchange_strong(expected, Removing))
            ::unlink(slot.path);
    }
    errno = savedErrno;
    // SA_RESETHAND restored the default action; the signal is blocked until the handler
    // returns, and is then delivered again to end the program as it would have.
    ::raise(signalNumber);
}

bool installHandlers()
{
    for (const int signalNumber : endingSignals) {
        struct sigaction current {};
        if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = removeKeptNames;
        action.sa_flags = SA_RESETHAND;
        sigfillset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
    return true;
}

/// Holds the ending signals back on this thread while it lives, so that the handler never
/// runs on a thread that is between making a file and keeping its name.
class SignalsHeld {
public:
    SignalsHeld()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signalNumber : endingSignals)
            sigaddset(&held, signalNumber);
        ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

int claimSlot(const std::string& path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
        int expected = Free;
        if (slots[i].state.compare_exchange_strong(expected, Creating)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            return i;
        }
    }
    return -1;
}

}  // namespace

bool RemovedOnSignal::create(const std::string& path, const std::function<int(const char*)>& make)
{
    static const bool installed = installHandlers();
    (void)installed;
    forget();
    const SignalsHeld held;
    const int slot = claimSlot(path);
    // The handler sets `ending` before it waits for names being made: either it waits for this
    // one, or this one sees that the program is ending and makes nothing.
    if (slot >= 0 && ending.load()) {
        slots[slot].state.store(Free);
        errno = EINTR;
        return false;
    }
    const bool made = make(path.c_str()) == 0;
    const int error = errno;
    if (slot >= 0)
        slots[slot].state.store(made ? Kept : Free);
    slot_ = made ? slot : -1;
    errno = error;
    return made;
}

void RemovedOnSignal::forget()
{
    int expected = Kept;
    if (slot_ >= 0)
        slots[slot_].state.compare_exchange_strong(expected, Free);
    slot_ = -1;
}

}  // namespace kawarin::cli
