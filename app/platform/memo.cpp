#include "memo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextBlock>

#include "memo_text.h"

namespace kawarin::platform {

void Memo::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && event->modifiers().testFlag(Qt::ShiftModifier)) {
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), static_cast<ushort>(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Qt's own copy also renders the selection as HTML and as an office document, which for a
// 10 MB list took seconds; a memo's text has no formatting to keep.
QMimeData* Memo::createMimeDataFromSelection() const
{
    const QTextCursor selection = textCursor();
    auto* copied = new QMimeData;
    copied->setText(memoText(*document(), selection.selectionStart(), selection.selectionEnd()));
    return copied;
}

// Qt lays the document out anew on a new width or font, which counts each block one line until
// it is laid out; a block holding many lines gets its count back (memo_text.h).
void Memo::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    recountBlockLines(*document());
}

void Memo::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        recountBlockLines(*document());
}

void Memo::mouseDoubleClickEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseDoubleClickEvent(event);
    doubleClickAt_ = event->position();
    doubleClicked_.start();
}

// A third click selects the block under it (Qt's rule); a block may hold many lines
// (memo_text.h), so the selection is narrowed to the line clicked, break included, as a block
// of one line gives it.
void Memo::mousePressEvent(QMouseEvent* event)
{
    const bool third = event->button() == Qt::LeftButton && doubleClicked_.isValid()
                       && !doubleClicked_.hasExpired(QApplication::doubleClickInterval())
                       && (event->position() - doubleClickAt_).manhattanLength() < QApplication::startDragDistance();
    const int clicked = cursorForPosition(event->position().toPoint()).position();
    QPlainTextEdit::mousePressEvent(event);
    if (!third)
        return;
    const QTextBlock block = document()->findBlock(clicked);
    if (block.userState() == literalLineState)
        return;
    const QString text = block.text();
    const int offset = clicked - block.position();
    const int start = static_cast<int>(text.lastIndexOf(QChar::LineSeparator, offset - 1)) + 1;
    const int separator = static_cast<int>(text.indexOf(QChar::LineSeparator, offset));
    const int end = separator < 0 ? static_cast<int>(text.size()) : separator + 1;
    if (start == 0 && separator < 0)
        return;  // the block's only line: Qt's selection is the line's
    QTextCursor line = textCursor();
    line.setPosition(block.position() + start);
    line.setPosition(block.position() + end, QTextCursor::KeepAnchor);
    if (separator < 0)
        line.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    setTextCursor(line);
}

}  // namespace kawarin::platform
