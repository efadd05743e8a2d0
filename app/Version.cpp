#include "Version.h"

#include "platform/guard.h"
#include "ui_Version.h"

#include <QCloseEvent>
#include <QWindow>

QPointer<TForm2> Form2;

TForm2::TForm2(QWidget *mainWindow)
    : ui(std::make_unique<Ui::TForm2>()), mainWindow_(mainWindow)
{
    ui->setupUi(this);
    // A tool window with a close box only: no minimise, no maximise, not resizable.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    // The dialog never keeps the program alive once the main window has closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    // The main window lives until the program ends; a dialog still open then goes with it.
    if (mainWindow) {
        connect(mainWindow, &QObject::destroyed, this, [this] { delete this; });
        mainWindow->installEventFilter(this);
    }
    for (QLabel *label : std::initializer_list<QLabel *>{ui->Label1, ui->Label2, ui->Label3}) {
        label->ensurePolished();
        label->adjustSize();
    }
}

TForm2::~TForm2() = default;

void TForm2::setVisible(bool visible)
{
    // The show event, raised before the native window exists: placing the dialog by its outer
    // frame only reaches the window manager then. A window already created would be placed by
    // its client area, the frame not being known yet.
    if (visible && !isVisible())
        kawarin::platform::guarded([this] { FormShow(); });
    QWidget::setVisible(visible);
}

void TForm2::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    kawarin::platform::guarded([this] { FormClose(); });
}

// A window manager may offer to minimise the dialog (openbox does, whatever the window's type);
// it then goes down with the main window, never on its own.
void TForm2::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && mainWindow_ && !mainWindow_->isMinimized())
        mainWindow_->showMinimized();
}

// The disabled main window takes no keys: when it becomes active (restored from the task bar,
// or clicked), the dialog takes over, as the window that answers.
bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == mainWindow_ && event->type() == QEvent::ActivationChange && isVisible()
        && mainWindow_->isActiveWindow() && !mainWindow_->isEnabled()) {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    }
    return QWidget::eventFilter(watched, event);
}

void TForm2::Button1Click()
{
    kawarin::platform::guarded([this] { close(); });
}

void TForm2::FormShow()
{
    if (!mainWindow_)
        return;
    move(mainWindow_->frameGeometry().topLeft() + QPoint(50, 50));
    // Kept above the main window by the window manager, and not a window of its own for
    // deciding when the program ends.
    winId();
    windowHandle()->setTransientParent(mainWindow_->windowHandle());
}

void TForm2::FormClose()
{
    deleteLater();
    // Enabled before the dialog hides, so that the main window takes over as the active window;
    // asked for explicitly, since not every window manager hands activation back on its own.
    if (mainWindow_) {
        mainWindow_->setEnabled(true);
        mainWindow_->activateWindow();
    }
}
