#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

namespace Ui {
class TForm2;
}

/// The version dialog: name, version and author. Modeless; the window that opened it stays
/// disabled until the dialog closes, and the dialog deletes itself after closing.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    /// `mainWindow` is where the dialog places itself and what it enables again; it is not the
    /// parent, because a disabled parent would disable the dialog too.
    explicit TForm2(QWidget *mainWindow);
    ~TForm2() override;

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void Button1Click();

private:
    void FormShow();
    void FormClose();

    std::unique_ptr<Ui::TForm2> ui;
    QPointer<QWidget> mainWindow_;
};

/// The dialog opened last; empty once it has been destroyed.
extern QPointer<TForm2> Form2;
