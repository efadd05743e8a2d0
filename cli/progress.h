#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kawarin::cli {

/// A progress bar on standard error for inputs that take more than a moment: bytes done,
/// rate and, when the size is known, time left. Draws nothing when disabled.
class Progress {
public:
    /// `total` is the input size, 0 when unknown (a pipe).
    Progress(bool enabled, std::string name, uint64_t total);
    ~Progress();

    void advance(uint64_t bytes);

private:
    void draw(std::chrono::steady_clock::time_point now);

    bool enabled_;
    std::string name_;
    uint64_t total_;
    uint64_t done_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

/// Whether a progress bar may be shown at all: standard error is a terminal and not --quiet.
bool progressWanted(bool quiet);

}  // namespace kawarin::cli
