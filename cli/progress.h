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
    /// For a walk over many files: one more of `total` files is done.
    void fileDone(size_t total);
    /// Clears the bar for good, so that what is written next starts a line of its own.
    void finish();

private:
    void draw(std::chrono::steady_clock::time_point now);

    bool enabled_;
    std::string name_;
    uint64_t total_;
    uint64_t done_ = 0;
    size_t filesDone_ = 0, filesTotal_ = 0;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

/// What a progress line tells: bytes done of `total` (0: unknown), files done of `files` (0: one
/// input, not a walk).
struct ProgressCounts {
    uint64_t done = 0, total = 0;
    size_t filesDone = 0, files = 0;
};

/// The progress line for a terminal of `columns`, `seconds` after the start. Where it does not
/// fit, the bar goes first, then the rate, the bytes done, the file count and the time left;
/// the percentage stays longest, and a name keeps at least a few columns until then.
std::string progressLine(std::string_view name, const ProgressCounts& counts, double seconds, size_t columns);

/// Whether a progress bar may be shown at all: not --quiet, standard error is a terminal, and
/// standard output is not that same terminal (the bar would run into the text).
bool progressWanted(bool quiet);

/// The terminal's width in columns: the window size of standard error, else COLUMNS, else 80.
size_t terminalColumns();

/// `text` cut, when it is wider than `columns`, from its start with "..." in front. East Asian
/// wide characters count two columns.
std::string fitColumns(std::string_view text, size_t columns);

}  // namespace kawarin::cli
