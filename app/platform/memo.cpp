#include "memo.h"

#include <QKeyEvent>
#include <QMimeData>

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
    QString text = textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    auto* copied = new QMimeData;
    copied->setText(text);
    return copied;
}

}  // namespace kawarin::platform
