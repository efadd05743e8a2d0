#include "memo_lines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string_view>

namespace kawarin::platform {

namespace {

// The length in UTF-16 code units of valid UTF-8 text.
int utf16Size(std::string_view text)
{
    int size = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        size += (byte & 0xC0) != 0x80;  // a character
        size += byte >= 0xF0;            // outside the BMP: a surrogate pair
    }
    return size;
}

}  // namespace

MemoLines::MemoLines(QPlainTextEdit& memo) : memo_(memo), text_(memo.document()->toRawText().toUtf8())
{
    // One conversion of the whole text is far quicker than one per block. Blocks are separated
    // by U+2029 and the lines inside a block by U+2028 (memo_text.h), E2 80 A9 and E2 80 A8 in
    // UTF-8, which no other character holds.
    const std::vector<int> literal = literalBlocks(*memo.document());
    auto nextLiteral = literal.begin();
    const auto isLiteral = [&](int block) {
        while (nextLiteral != literal.end() && *nextLiteral < block)
            ++nextLiteral;
        return nextLiteral != literal.end() && *nextLiteral == block;
    };
    const std::string_view all(text_.constData(), static_cast<size_t>(text_.size()));
    int block = 0;
    bool inLiteral = isLiteral(0);
    starts_.push_back(0);
    for (size_t at = 0; (at = all.find("\xE2\x80", at)) != std::string_view::npos && at + 2 < all.size(); at += 3) {
        const bool blockEnd = all[at + 2] == '\xA9';
        if (blockEnd || (all[at + 2] == '\xA8' && !inLiteral))
            starts_.push_back(at + 3);
        if (blockEnd)
            inLiteral = isLiteral(++block);
    }
    // The text after the last break is a line unless it is empty (a final line break, or
    // an empty memo).
    if (starts_.back() == all.size()) {
        starts_.pop_back();
        finalBreak_ = !all.empty();
    }
    stored_.assign(starts_.size(), false);
}

int MemoLines::count() const
{
    return static_cast<int>(starts_.size());
}

std::string MemoLines::line(int index) const
{
    const auto at = static_cast<size_t>(index);
    if (stored_.at(at))
        return changed_.at(at);
    // Each break is three bytes (U+2028 or U+2029).
    const size_t end = at + 1 < starts_.size() ? starts_[at + 1] - 3
                       : finalBreak_           ? static_cast<size_t>(text_.size()) - 3
                                               : static_cast<size_t>(text_.size());
    return std::string(text_.constData() + starts_[at], end - starts_[at]);
}

void MemoLines::setLine(int index, const std::string& text)
{
    const auto at = static_cast<size_t>(index);
    changed_[at] = text;
    stored_.at(at) = true;
    lastStored_ = index;
}

void MemoLines::commit(Writing writing)
{
    if (lastStored_ < 0)
        return;
    // Once most lines changed, setting the whole text costs no more than the line edits and far
    // less on a busy machine (95,000 changed lines of 10 MB on a visible window: 0.19-0.50 s
    // edited one by one, 0.17-0.28 s set whole). A line holding U+2028 of its own is set whole,
    // which gives it a block of its own (memo_text.h).
    if (writing == Writing::Quickest)
        writing = changed_.size() * 2 > starts_.size() ? Writing::Whole : Writing::EachLine;
    for (const auto& [index, line] : changed_)
        if (line.find("\u2028") != std::string::npos)
            writing = Writing::Whole;
    QTextDocument& document = *memo_.document();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);  // also drops the history: the pass cannot be undone
    const int caret = writing == Writing::Whole ? writeWhole() : writeEachLine();
    document.setUndoRedoEnabled(undo);
    QTextCursor cursor(&document);
    cursor.setPosition(caret);
    memo_.setTextCursor(cursor);
    // What the memo now holds is read anew by the next MemoLines; this one is spent.
    std::fill(stored_.begin(), stored_.end(), false);
    changed_.clear();
    lastStored_ = -1;
}

// Edits the stored lines from the last to the first, so that the lines before each keep their
// places; returns where the line stored last ends.
int MemoLines::writeEachLine() const
{
    QTextDocument& document = *memo_.document();
    struct Edit {
        size_t index;
        int start, end;
        QString text;
    };
    std::vector<Edit> edits;
    edits.reserve(changed_.size());
    size_t index = 0;
    forEachMemoLine(document.toRawText(), literalBlocks(document), [&](int start, int end) {
        if (index < stored_.size() && stored_[index])
            edits.push_back({index, start, end, QString::fromStdString(changed_.at(index))});
        ++index;
    });
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (auto edit = edits.rbegin(); edit != edits.rend(); ++edit) {
        cursor.setPosition(edit->start);
        cursor.setPosition(edit->end, QTextCursor::KeepAnchor);
        cursor.insertText(edit->text);
    }
    cursor.endEditBlock();
    int shift = 0;
    for (const Edit& edit : edits) {
        if (edit.index == static_cast<size_t>(lastStored_))
            return edit.start + shift + static_cast<int>(edit.text.size());
        shift += static_cast<int>(edit.text.size()) - (edit.end - edit.start);
    }
    return 0;
}

// Setting the text scrolls to the top; the view goes back where it was, as line edits leave it.
int MemoLines::writeWhole() const
{
    std::string text;
    text.reserve(static_cast<size_t>(text_.size()));
    int caret = 0;
    for (size_t index = 0; index < starts_.size(); ++index) {
        text += line(static_cast<int>(index));
        if (index == static_cast<size_t>(lastStored_))
            caret = utf16Size(text);
        text += '\n';
    }
    if (!finalBreak_)
        text.pop_back();
    const int top = memo_.verticalScrollBar()->value();
    const int left = memo_.horizontalScrollBar()->value();
    setMemoDocumentText(memo_, QString::fromStdString(text));
    memo_.verticalScrollBar()->setValue(top);
    memo_.horizontalScrollBar()->setValue(left);
    return caret;
}

}  // namespace kawarin::platform
