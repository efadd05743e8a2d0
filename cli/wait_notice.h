#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kawarin::cli {

/// Says on standard error that the program is waiting, once the wait has gone on for a second:
/// for waits that may never end, such as opening a FIFO that no program writes to. The wait is
/// over when the notice is destroyed.
class WaitNotice {
public:
    /// `line` is what is said, without its line break.
    explicit WaitNotice(std::string line);
    ~WaitNotice();
    WaitNotice(const WaitNotice&) = delete;
    WaitNotice& operator=(const WaitNotice&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable over_;
    bool ended_ = false;
    std::thread thread_;
};

}  // namespace kawarin::cli
