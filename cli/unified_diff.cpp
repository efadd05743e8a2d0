#include "unified_diff.h"

namespace kawarin::cli {

UnifiedDiff::UnifiedDiff(std::string oldLabel, std::string newLabel, Output output)
    : oldLabel_(std::move(oldLabel)), newLabel_(std::move(newLabel)), output_(std::move(output))
{
}

void UnifiedDiff::add(std::string_view oldLine, std::string_view newLine, bool lastWithoutBreak)
{
    ++lineNumber_;
    if (oldLine == newLine)
        addUnchanged(oldLine, lastWithoutBreak);
    else
        addChanged(oldLine, newLine, lastWithoutBreak);
}

std::string UnifiedDiff::bodyLine(char mark, std::string_view line, bool lastWithoutBreak) const
{
    std::string out(1, mark);
    out += line;
    out += lastWithoutBreak ? "\n\\ No newline at end of file\n" : "\n";
    return out;
}

void UnifiedDiff::addUnchanged(std::string_view line, bool lastWithoutBreak)
{
    if (hunk_.empty() && removed_.empty()) {
        before_.push_back(bodyLine(' ', line, lastWithoutBreak));
        if (before_.size() > context)
            before_.pop_front();
        return;
    }
    flushChanges();
    hunk_.push_back(bodyLine(' ', line, lastWithoutBreak));
    ++hunkOld_;
    ++hunkNew_;
    // Enough unchanged lines to end this hunk and start the next one's context apart.
    if (++trailing_ > 2 * context) {
        writeHunk(context);
        before_.assign(hunk_.end() - context, hunk_.end());
        hunk_.clear();
    }
}

void UnifiedDiff::addChanged(std::string_view oldLine, std::string_view newLine, bool lastWithoutBreak)
{
    if (hunk_.empty() && removed_.empty()) {
        hunkStart_ = lineNumber_ - before_.size();
        hunk_.assign(before_.begin(), before_.end());
        hunkOld_ = hunkNew_ = before_.size();
        before_.clear();
    }
    removed_.push_back(bodyLine('-', oldLine, lastWithoutBreak));
    added_.push_back(bodyLine('+', newLine, lastWithoutBreak));
    trailing_ = 0;
}

void UnifiedDiff::flushChanges()
{
    hunkOld_ += removed_.size();
    hunkNew_ += added_.size();
    hunk_.insert(hunk_.end(), removed_.begin(), removed_.end());
    hunk_.insert(hunk_.end(), added_.begin(), added_.end());
    removed_.clear();
    added_.clear();
}

// Writes the open hunk with only `trailingKept` of its trailing unchanged lines.
void UnifiedDiff::writeHunk(size_t trailingKept)
{
    const size_t dropped = trailing_ > trailingKept ? trailing_ - trailingKept : 0;
    if (!headerWritten_) {
        output_("--- " + oldLabel_ + "\n+++ " + newLabel_ + "\n");
        headerWritten_ = true;
    }
    const uint64_t oldCount = hunkOld_ - dropped, newCount = hunkNew_ - dropped;
    output_("@@ -" + std::to_string(hunkStart_) + "," + std::to_string(oldCount) + " +"
            + std::to_string(hunkStart_) + "," + std::to_string(newCount) + " @@\n");
    for (size_t i = 0; i + dropped < hunk_.size(); ++i)
        output_(hunk_[i]);
    trailing_ = 0;
}

void UnifiedDiff::finish()
{
    flushChanges();
    if (!hunk_.empty())
        writeHunk(context);
    hunk_.clear();
}

}  // namespace kawarin::cli
