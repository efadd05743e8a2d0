#include "wait_notice.h"

#include <chrono>
#include <cstdio>
#include <system_error>

namespace kawarin::cli {

WaitNotice::WaitNotice(std::string line)
{
    try {
        thread_ = std::thread([this, line = std::move(line)] {
            std::unique_lock lock(mutex_);
            if (!over_.wait_for(lock, std::chrono::seconds(1), [this] { return ended_; }))
                std::fprintf(stderr, "%s\n", line.c_str());
        });
    } catch (const std::system_error&) {
        // Without a thread to spare, the wait goes on as before, only unannounced.
    }
}

WaitNotice::~WaitNotice()
{
    {
        const std::lock_guard lock(mutex_);
        ended_ = true;
    }
    over_.notify_one();
    if (thread_.joinable())
        thread_.join();
}

}  // namespace kawarin::cli
