#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointF>

namespace kawarin::platform {

/// The multi-line text control of the three lists. Every new line the user types is a line of
/// its own: Shift+Enter, which would otherwise break the row inside one line (and so join two
/// visible lines into one list entry), starts a new line like Enter. What it copies or drags
/// out is plain text only, as the memo holds it. A third click selects the line under it.
class Memo : public QPlainTextEdit {
    Q_OBJECT

public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    QElapsedTimer doubleClicked_;
    QPointF doubleClickAt_;
};

}  // namespace kawarin::platform
