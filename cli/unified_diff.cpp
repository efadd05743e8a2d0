/*
 * Turns pairs of old and new lines into a unified diff, one hunk at a time. Unchanged lines wait
 * in a ring until a change opens a hunk; from then on old lines go into the hunk at once, while
 * new ones wait in a second spool until the run of changes ends. Seven unchanged lines in a row
 * close the hunk, and finish must be called to write one still open at the end.
 */
#include "unified_diff.h"

#include <cstring>

namespace kawarin::cli {
namespace {

bool sameBytes(std::string_view a, UnifiedDiff::Pieces b)
{
    size_t at = 0;
    for (const std::string_view piece : b) {
        // at never exceeds a.size(), so the subtraction cannot wrap, and the memcmp below stays
        // within a.
        if (piece.size() > a.size() - at)
            return false;
        if (piece.data() != a.data() + at && std::memcmp(piece.data(), a.data() + at, piece.size()) != 0)
            return false;
        at += piece.size();
    }
    return at == a.size();
}

std::string_view lineBreak(bool lastWithoutBreak)
{
    return lastWithoutBreak ? "\n\\ No newline at end of file\n" : "\n";
}

}  // namespace

UnifiedDiff::UnifiedDiff(std::string oldLabel, std::string newLabel, Output output, size_t bound)
    : oldLabel_(std::move(oldLabel)), newLabel_(std::move(newLabel)), output_(std::move(output)),
      partOld_(bound), partNew_(bound), before_{Spool(bound), Spool(bound), Spool(bound)}, hunk_(bound),
      added_(bound), after_{Spool(bound), Spool(bound), Spool(bound), Spool(bound)}
{
    static_assert(context == 3, "the spools above are one per line of context");
}

void UnifiedDiff::add(std::string_view oldLine, Pieces newLine, bool lastWithoutBreak)
{
    if (partOpen_) {
        addPart(oldLine, newLine);
        endPart(lastWithoutBreak);
        return;
    }
    ++lineNumber_;
    const Line old{nullptr, Pieces(&oldLine, 1)};
    if (sameBytes(oldLine, newLine))
        addUnchanged(old, lastWithoutBreak);
    else
        addChanged(old, {nullptr, newLine}, lastWithoutBreak);
}

void UnifiedDiff::add(std::string_view oldLine, std::string_view newLine, bool lastWithoutBreak)
{
    add(oldLine, Pieces(&newLine, 1), lastWithoutBreak);
}

// Both sides are gathered, each after the place of its mark, until the line ends.
void UnifiedDiff::addPart(std::string_view oldPart, Pieces newPart)
{
    if (!partOpen_) {
        partOpen_ = true;
        partChanged_ = false;
        partOld_.append("-");
        partNew_.append("+");
    }
    partChanged_ = partChanged_ || !sameBytes(oldPart, newPart);
    partOld_.append(oldPart);
    for (const std::string_view piece : newPart)
        partNew_.append(piece);
}

void UnifiedDiff::endPart(bool lastWithoutBreak)
{
    partOpen_ = false;
    ++lineNumber_;
    partOld_.append(lineBreak(lastWithoutBreak));
    if (partChanged_) {
        partNew_.append(lineBreak(lastWithoutBreak));
        addChanged({&partOld_, {}}, {&partNew_, {}}, lastWithoutBreak);
    } else {
        // The gathered old side serves as the context line; put overwrites its '-' with a space.
        addUnchanged({&partOld_, {}}, lastWithoutBreak);
    }
    partOld_.clear();
    partNew_.clear();
}

// Appends the line to `to` with its mark first; a line in a spool of its own is moved.
void UnifiedDiff::put(Line line, char mark, bool lastWithoutBreak, Spool& to)
{
    if (line.whole) {
        line.whole->setFirst(mark);
        to.take(*line.whole);
        return;
    }
    to.append(std::string_view(&mark, 1));
    for (const std::string_view piece : line.pieces)
        to.append(piece);
    to.append(lineBreak(lastWithoutBreak));
}

void UnifiedDiff::addUnchanged(Line line, bool lastWithoutBreak)
{
    if (!hunkOpen_) {
        const size_t slot = (beforeFirst_ + beforeCount_) % context;
        // When the ring is full, slot is the oldest line, which is dropped and its place reused.
        if (beforeCount_ == context) {
            before_[slot].clear();
            beforeFirst_ = (beforeFirst_ + 1) % context;
        } else {
            ++beforeCount_;
        }
        put(line, ' ', lastWithoutBreak, before_[slot]);
        return;
    }
    endRun();
    if (++trailing_ <= context) {
        put(line, ' ', lastWithoutBreak, hunk_);
        ++hunkLines_;
        return;
    }
    // The fourth to seventh unchanged lines wait here uncounted, since only a further change makes
    // them part of this hunk.
    put(line, ' ', lastWithoutBreak, after_[trailing_ - context - 1]);
    // Enough unchanged lines to end this hunk and start the next one's context apart: the
    // last three are that context, the one before them is in neither.
    if (trailing_ == 2 * context + 1) {
        writeHunk();
        for (size_t i = 0; i < context; ++i)
            before_[i].swap(after_[i + 1]);
        after_[0].clear();
        beforeFirst_ = 0;
        beforeCount_ = context;
    }
}

void UnifiedDiff::addChanged(Line oldLine, Line newLine, bool lastWithoutBreak)
{
    if (!hunkOpen_) {
        openHunk();
    } else if (trailing_ > context) {  // the unchanged lines past the trailing three go inside
        for (size_t i = 0; i < trailing_ - context; ++i)
            hunk_.take(after_[i]);
        hunkLines_ += trailing_ - context;
    }
    trailing_ = 0;
    put(oldLine, '-', lastWithoutBreak, hunk_);
    ++hunkLines_;
    // The '+' line is not counted: hunkLines_ is the length of either side, and the '-' line has
    // already added this one.
    put(newLine, '+', lastWithoutBreak, added_);
}

void UnifiedDiff::openHunk()
{
    hunkOpen_ = true;
    hunkStart_ = lineNumber_ - beforeCount_;
    hunkLines_ = beforeCount_;
    for (size_t i = 0; i < beforeCount_; ++i)
        hunk_.take(before_[(beforeFirst_ + i) % context]);
    beforeFirst_ = beforeCount_ = 0;
}

// A run of changed lines ends: diff(1) shows all its old lines, then all its new ones.
void UnifiedDiff::endRun() { hunk_.take(added_); }

void UnifiedDiff::writeHunk()
{
    endRun();
    // Written with the first hunk, so a text without changes gives no output at all.
    if (!headerWritten_) {
        output_("--- " + oldLabel_ + "\n+++ " + newLabel_ + "\n");
        headerWritten_ = true;
    }
    const std::string start = std::to_string(hunkStart_), count = std::to_string(hunkLines_);
    output_("@@ -" + start + "," + count + " +" + start + "," + count + " @@\n");
    hunk_.writeTo(output_);
    hunk_.clear();
    hunkOpen_ = false;
    trailing_ = 0;
}

void UnifiedDiff::finish()
{
    // A line still open here never met its break. It is ended first, as it may itself open a hunk
    // or extend one.
    if (partOpen_)
        endPart(true);
    if (hunkOpen_)
        writeHunk();
    // Unchanged lines past the trailing three belong to no hunk once the text ends.
    for (Spool& line : after_)
        line.clear();
}

}  // namespace kawarin::cli
