#pragma once

#include <functional>
#include <string>

namespace kawarin::cli {

/// Keeps the name of a file that must not outlive the program: while it is kept, the file is
/// removed if SIGINT, SIGTERM, SIGHUP or SIGPIPE ends the program, which then ends by that
/// signal as it would have. Signals that were ignored when the program started stay ignored.
/// Any thread may keep names; beyond a few hundred at once a file is made but not kept.
class RemovedOnSignal {
public:
    RemovedOnSignal() = default;
    ~RemovedOnSignal() { forget(); }
    RemovedOnSignal(const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;

    /// Makes the file at `path` with `make` (which returns 0, or -1 with errno set) and keeps
    /// its name from the moment it exists. False, with errno set, when no file was made.
    bool create(const std::string& path, const std::function<int(const char*)>& make);

    /// Stops keeping the name: the file is gone, or has become what must stay.
    void forget();

private:
    int slot_ = -1;
};

}  // namespace kawarin::cli
