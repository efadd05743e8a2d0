#include "memo_lines.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace kawarin::platform {

MemoLines::MemoLines(QPlainTextEdit& memo) : memo_(memo)
{
    const QTextDocument& document = *memo.document();
    lines_.reserve(static_cast<size_t>(document.blockCount()));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines_.push_back(block.text().toStdString());
    // The empty block after a final line break (or of an empty memo) is no line.
    if (!lines_.empty() && lines_.back().empty())
        lines_.pop_back();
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
    stored_[static_cast<size_t>(index)] = true;
    lastStored_ = index;
}

void MemoLines::commit()
{
    if (lastStored_ < 0)
        return;
    QTextDocument& document = *memo_.document();
    const bool undo = document.isUndoRedoEnabled();
    document.setUndoRedoEnabled(false);  // also drops the history: the pass cannot be undone
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (size_t index = 0; index < lines_.size(); ++index) {
        if (!stored_[index])
            continue;
        const QTextBlock block = document.findBlockByNumber(static_cast<int>(index));
        cursor.setPosition(block.position());
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromStdString(lines_[index]));
    }
    cursor.endEditBlock();
    document.setUndoRedoEnabled(undo);
    const QTextBlock last = document.findBlockByNumber(lastStored_);
    cursor.setPosition(last.position() + last.length() - 1);
    memo_.setTextCursor(cursor);
    std::fill(stored_.begin(), stored_.end(), false);
    lastStored_ = -1;
}

QString memoText(const QPlainTextEdit& memo)
{
    QString text;
    const QTextDocument& document = *memo.document();
    text.reserve(document.characterCount());
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin())
            text += QLatin1Char('\n');
        text += block.text();
    }
    return text;
}

}  // namespace kawarin::platform
