#include "main.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include "Version.h"
#include "charset.h"
#include "contact.h"
#include "platform/guard.h"
#include "platform/list_loader.h"
#include "platform/memo_lines.h"
#include "platform/memo_text.h"
#include "platform/open_dialog.h"
#include "platform/url_opener.h"
#include "substitution.h"
#include "ui_main.h"

using kawarin::platform::guarded;

TForm1* Form1 = nullptr;

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    OpenDialog1 = new kawarin::platform::OpenDialog(
        this, QStringLiteral("テキストファイル(*.txt)|*.txt|リストファイル(*.lst)|*.lst|全て(*.*)|*.*"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    // What a form definition cannot hold for a top-level window: its place (the frame's
    // top-left), a size fixed around the client area and the menu bar, and no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    ensurePolished();
    setFixedSize(ui->ClientArea->maximumWidth(),
                 ui->MainMenu1->sizeHint().height() + ui->ClientArea->maximumHeight());
    move(250, 132);
}

TForm1::~TForm1() = default;

void TForm1::Button1Click()
{
    guarded([this] {
        kawarin::platform::MemoLines mainLines(*ui->MainList);
        const kawarin::platform::MemoLines searchLines(*ui->FList);
        const kawarin::platform::MemoLines replaceLines(*ui->RList);
        kawarin::SubstituteLines(mainLines, searchLines, replaceLines, kawarin::Charset::Utf8);
        mainLines.commit();
        if (ui->CheckBox1->isChecked())
            QGuiApplication::clipboard()->setText(kawarin::platform::memoText(*ui->MainList));
    });
}

void TForm1::Button2Click()
{
    guarded([this] { clearAll(); });
}

void TForm1::Button3Click()
{
    guarded([] { QCoreApplication::exit(0); });
}

void TForm1::M1Click()
{
    guarded([this] { ui->MainList->clear(); });
}

void TForm1::F2Click()
{
    guarded([this] { ui->FList->clear(); });
}

void TForm1::R1Click()
{
    guarded([this] { ui->RList->clear(); });
}

void TForm1::A1Click()
{
    guarded([this] { clearAll(); });
}

void TForm1::M2Click()
{
    guarded([this] { openAndLoad(*ui->MainList, QStringLiteral("メインリストを開く")); });
}

void TForm1::F3Click()
{
    guarded([this] { openAndLoad(*ui->FList, QStringLiteral("検索リストを開く")); });
}

void TForm1::R2Click()
{
    guarded([this] { openAndLoad(*ui->RList, QStringLiteral("置換リストを開く")); });
}

void TForm1::A2Click()
{
    // A failure ends the whole command: the dialogs still to come are not shown.
    guarded([this] {
        openAndLoad(*ui->MainList, QStringLiteral("メインリストを開く"));
        openAndLoad(*ui->FList, QStringLiteral("検索リストを開く"));
        openAndLoad(*ui->RList, QStringLiteral("置換リストを開く"));
    });
}

void TForm1::X1Click()
{
    guarded([] { QCoreApplication::exit(0); });
}

// The help and contact commands leave every failure (no readme, no browser) to the opener.
void TForm1::H1Click()
{
    guarded([] {
        // applicationDirPath() resolves links, so the link in bin/ still finds the readme.
        const QDir programFolder(QCoreApplication::applicationDirPath());
        kawarin::platform::openUrl(QUrl::fromLocalFile(programFolder.filePath(QStringLiteral("readme.txt"))));
    });
}

void TForm1::P1Click()
{
    guarded([] { kawarin::platform::openUrl(QUrl(QString::fromUtf8(kawarin::supportPageUrl))); });
}

void TForm1::N12Click()
{
    guarded([] { kawarin::platform::openUrl(QUrl(QString::fromUtf8(kawarin::authorMailUrl))); });
}

void TForm1::A5Click()
{
    guarded([this] {
        Form2 = new TForm2(this);
        // Shown in front and active, so that its O K button holds the keyboard focus.
        Form2->show();
        Form2->activateWindow();
        setEnabled(false);
    });
}

void TForm1::clearAll()
{
    ui->MainList->clear();
    ui->FList->clear();
    ui->RList->clear();
}

void TForm1::openAndLoad(QPlainTextEdit& list, const QString& title)
{
    OpenDialog1->setTitle(title);
    if (!OpenDialog1->execute())
        return;
    kawarin::platform::setMemoText(list, QString::fromStdString(kawarin::platform::readListFile(OpenDialog1->fileName())));
}
