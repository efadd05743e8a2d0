#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kawarin::cli {

/// Writes a unified diff (three lines of context) of a text whose lines were changed one for
/// one, fed line pair by line pair in order, so that a text of any size streams through.
class UnifiedDiff {
public:
    using Output = std::function<void(std::string_view)>;

    UnifiedDiff(std::string oldLabel, std::string newLabel, Output output);

    /// The next line before and after; `lastWithoutBreak` for a final line with no break.
    void add(std::string_view oldLine, std::string_view newLine, bool lastWithoutBreak);
    /// Writes the hunk still open.
    void finish();

private:
    void addUnchanged(std::string_view line, bool lastWithoutBreak);
    void addChanged(std::string_view oldLine, std::string_view newLine, bool lastWithoutBreak);
    void flushChanges();
    void writeHunk(size_t trailingKept);
    std::string bodyLine(char mark, std::string_view line, bool lastWithoutBreak) const;

    static constexpr size_t context = 3;
    std::string oldLabel_;
    std::string newLabel_;
    Output output_;
    bool headerWritten_ = false;
    uint64_t lineNumber_ = 0;          // lines seen so far
    std::deque<std::string> before_;   // unchanged lines before the next hunk
    std::vector<std::string> hunk_;    // body lines of the open hunk
    uint64_t hunkStart_ = 0;           // first line number of the open hunk
    uint64_t hunkOld_ = 0, hunkNew_ = 0;
    size_t trailing_ = 0;              // unchanged lines at the hunk's end
    std::vector<std::string> removed_, added_;  // the run of changed lines not yet in hunk_
};

}  // namespace kawarin::cli
