#pragma once

#include <memory>

#include <QMainWindow>

class QPlainTextEdit;

namespace Ui {
class TForm1;
}

namespace kawarin::platform {
class OpenDialog;
}

/// The main window: the three lists, the start, clear and exit buttons and the menu. Its
/// handlers only turn events into calls of the core and the platform layer.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

private slots:
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void M1Click();
    void F2Click();
    void R1Click();
    void A1Click();
    void M2Click();
    void F3Click();
    void R2Click();
    void A2Click();
    void X1Click();
    void H1Click();
    void P1Click();
    void N12Click();
    void A5Click();

private:
    void clearAll();
    void openAndLoad(QPlainTextEdit& list, const QString& title);

    std::unique_ptr<Ui::TForm1> ui;
    kawarin::platform::OpenDialog* OpenDialog1;
};

/// The main window, for the parts of the program that reach it (the version dialog).
extern TForm1* Form1;
