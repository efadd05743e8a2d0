#include "memo_lines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <string_view>

namespace kawarin::platform {

MemoLines::MemoLines(QPlainTextEdit& memo) : memo_(memo)
{
    // One conversion of the whole text is far quicker than one per block. Blocks are separated
    // by U+2029, which a block's own text never holds.
    const QByteArray text = memo.document()->toRawText().toUtf8();
    const std::string_view all(text.constData(), static_cast<size_t>(text.size()));
    constexpr std::string_view separator = "\u2029";
    size_t start = 0;
    for (size_t end; (end = all.find(separator, start)) != std::string_view::npos; start = end + separator.size())
        lines_.emplace_back(all.substr(start, end - start));
    // The text after the last separator is a line unless it is empty (a final line break, or
    // an empty memo).
    if (start < all.size())
        lines_.emplace_back(all.substr(start));
    else
        finalBreak_ = !all.empty();
    stored_.assign(lines_.size(), false);
}

int MemoLines::count() const
{
    return static_cast<int>(lines_.size());
}

std::string MemoLines::line(int index) const
{
    return lines_.at(static_cast<size_t>(index));
}

void MemoLines::setLine(int index, const std::string& text)
{
    lines_.at(static_cast<size_t>(index)) = text;
    if (!stored_[static_cast<size_t>(index)])
        ++storedCount_;
    stored_[static_cast<size_t>(index)] = true;
    lastStored_ = index;
}

void MemoLines::commit(Writing writing)
{
    if (lastStored_ < 0)
        return;
    // Once most lines changed, setting the whole text costs no more than the line edits and far
    // less on a busy machine (95,000 changed lines of 10 MB on a visible window: 0.19-0.50 s
    // edited one by one, 0.17-0.28 s set whole).
    if (writing == Writing::Quickest)
        writing = storedCount_ * 2 > lines_.size() ? Writing::Whole : Writing::EachLine;
    QTextDocument& document = *memo_.document();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);  // also drops the history: the pass cannot be undone
    if (writing == Writing::Whole)
        writeWhole();
    else
        writeEachLine();
    document.setUndoRedoEnabled(undo);
    const QTextBlock last = document.findBlockByNumber(lastStored_);
    QTextCursor cursor(&document);
    cursor.setPosition(last.position() + last.length() - 1);
    memo_.setTextCursor(cursor);
    std::fill(stored_.begin(), stored_.end(), false);
    storedCount_ = 0;
    lastStored_ = -1;
}

void MemoLines::writeEachLine() const
{
    QTextCursor cursor(memo_.document());
    cursor.beginEditBlock();
    QTextBlock block = memo_.document()->begin();
    for (size_t index = 0; index < lines_.size(); ++index, block = block.next()) {
        if (!stored_[index])
            continue;
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromStdString(lines_[index]));
    }
    cursor.endEditBlock();
}

// Setting the text scrolls to the top; the view goes back where it was, as line edits leave it.
void MemoLines::writeWhole() const
{
    std::string text;
    size_t size = 0;
    for (const std::string& line : lines_)
        size += line.size() + 1;
    text.reserve(size);
    for (const std::string& line : lines_) {
        text += line;
        text += '\n';
    }
    if (!finalBreak_)
        text.pop_back();
    const int top = memo_.verticalScrollBar()->value();
    const int left = memo_.horizontalScrollBar()->value();
    memo_.document()->setPlainText(QString::fromStdString(text));
    memo_.verticalScrollBar()->setValue(top);
    memo_.horizontalScrollBar()->setValue(left);
}

QString memoText(const QPlainTextEdit& memo)
{
    QString text = memo.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

}  // namespace kawarin::platform
