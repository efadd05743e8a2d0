#pragma once

#include <QPlainTextEdit>

namespace kawarin::platform {

/// The multi-line text control of the three lists. Every new line the user types is a line of
/// its own: Shift+Enter, which would otherwise break the row inside one line (and so join two
/// visible lines into one list entry), starts a new line like Enter. What it copies or drags
/// out is plain text only, as the memo holds it.
class Memo : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
};

}  // namespace kawarin::platform
