// The window under faults: list files it cannot open or read, files above the list limit, a
// list of line breaks, a pass with a huge pair list, and many load/substitute cycles that must not grow the process.
// (A folder cannot be chosen: the dialog opens it instead; list_loader_test covers it.)
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "../core/reference_rule.h"
#include "platform/list_loader.h"
#include "platform/memo_lines.h"
#include "window_fixture.h"

namespace {

class WindowFaultsTest : public WindowTest {
protected:
    QString write(const char* name, const std::string& bytes)
    {
        const QString path = folder.filePath(QString::fromUtf8(name));
        std::ofstream(path.toStdString(), std::ios::binary) << bytes;
        return path;
    }

    static ModalScript::Answer choose(const QString& path)
    {
        return [path](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();
        };
    }
    static ModalScript::Answer closeErrorBox(QString* text)
    {
        return [text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            *text = box->text();
            box->close();
        };
    }

    /// Opens `path` into the main list; returns the error box's text ("" when none came up).
    QString load(const QString& path)
    {
        QString boxText;
        const ModalScript script({choose(path), closeErrorBox(&boxText)});
        trigger("M2");
        return boxText;
    }

    QTemporaryDir folder;
};

std::string pairsOf(const std::vector<std::string>& entries)
{
    std::string text;
    for (const std::string& entry : entries)
        text += entry + "\n";
    return text;
}

/// What the process holds: resident memory and open file descriptors.
struct Footprint {
    long residentKb;
    long openFiles;
};

Footprint footprint()
{
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    const long openFiles = std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
    return {resident * (::sysconf(_SC_PAGESIZE) / 1024), openFiles};
}

}  // namespace

TEST_F(WindowFaultsTest, ListFilesThatCannotBeOpenedOrReadLeaveTheListAlone)
{
    const QString fifo = folder.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QStringList paths = {
        folder.filePath(QStringLiteral("missing.txt")),  // gone between the dialog and the load
        fifo,                                            // would block a reader
        QStringLiteral("/proc/self/mem"),                // opens, but reading it fails
    };
    if (::geteuid() != 0) {  // root reads every file
        paths << write("locked.txt", "x");
        QFile::setPermissions(paths.back(), QFileDevice::WriteOwner);
    }
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        memo("MainList")->setPlainText(QStringLiteral("kept"));
        EXPECT_EQ(load(path), QStringLiteral("ファイル ") + path + QStringLiteral(" は開けません."));
        EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("kept"));
    }
}

TEST_F(WindowFaultsTest, AFileAboveTheListLimitIsRefusedAndTheListKept)
{
    const QString path = folder.filePath(QStringLiteral("huge.txt"));
    ASSERT_EQ(::truncate(QFile::encodeName(write("huge.txt", "")).constData(),
                         static_cast<off_t>(kawarin::platform::memoLimit + 1)), 0);
    memo("MainList")->setPlainText(QStringLiteral("kept"));
    EXPECT_EQ(load(path), QStringLiteral("文字列の大きさが メモ の制限を越えました."));
    EXPECT_EQ(textOf(memo("MainList")), QStringLiteral("kept"));

    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), static_cast<off_t>(kawarin::platform::memoLimit)), 0);
    EXPECT_EQ(load(path), QString()) << "a file of exactly the limit loads";
}

// A file of line breaks once took minutes and gigabytes (a document block per line); its lines
// are all there, a final break no line of its own (the time is measured by make bench).
TEST_F(WindowFaultsTest, AListOfLineBreaksLoadsWithEveryLine)
{
    const std::string breaks(1'000'000, '\n');
    EXPECT_EQ(load(write("breaks.txt", breaks)), QString());
    EXPECT_EQ(kawarin::platform::MemoLines(*memo("MainList")).count(), 1'000'000);
    EXPECT_EQ(textOf(memo("MainList")).toStdString(), breaks);
    EXPECT_EQ(load(write("crlf.txt", "a\r\n" + std::string(600'000, '\r') + "b")), QString());
    EXPECT_EQ(kawarin::platform::MemoLines(*memo("MainList")).count(), 600'002);
    EXPECT_EQ(textOf(memo("MainList")).toStdString(), "a\n" + std::string(600'000, '\n') + "b");
}

TEST_F(WindowFaultsTest, APassWithAHugePairListGivesThePlainRulesResult)
{
    std::vector<std::string> searches, replacements, mainLines;
    for (int i = 0; i < 100000; ++i) {
        searches.push_back("語" + std::to_string(i * 7919 % 100000) + "句");
        replacements.push_back(i % 5 == 0 ? "" : "「" + std::to_string(i) + "語1句」");
    }
    for (int i = 0; i < 300; ++i)
        mainLines.push_back("語" + std::to_string(i * 37 % 100000) + "句と語" + std::to_string(i) + "句、語1句");
    memo("MainList")->setPlainText(QString::fromStdString(pairsOf(mainLines)));
    memo("FList")->setPlainText(QString::fromStdString(pairsOf(searches)));
    memo("RList")->setPlainText(QString::fromStdString(pairsOf(replacements)));
    kawarin::reference::substitute(mainLines, searches, replacements, kawarin::Charset::Utf8);
    click("Button1");
    EXPECT_EQ(textOf(memo("MainList")).toStdString(), pairsOf(mainLines));
}

// Each cycle loads the main list through its dialog and starts a pass; every tenth also fails
// to load a file. After a warm-up, neither open file descriptors nor resident memory may grow.
TEST_F(WindowFaultsTest, AThousandLoadAndSubstituteCyclesDoNotGrowTheProcess)
{
    std::string mainText;
    for (int i = 0; i < 300; ++i)
        mainText += "田中さん、佐藤さん、行 " + std::to_string(i) + "\n";
    const QString mainFile = write("main.txt", mainText);
    const QString missing = folder.filePath(QStringLiteral("missing.txt"));
    {
        const ModalScript script({choose(write("search.txt", "さん\n行\n")), choose(write("replace.txt", "様\n列\n"))});
        trigger("F3");
        trigger("R2");
    }
    const auto cycle = [&](int i) {
        ASSERT_EQ(load(mainFile), QString());
        click("Button1");
        ASSERT_TRUE(textOf(memo("MainList")).startsWith(QStringLiteral("田中様、佐藤様、列 0\n")));
        if (i % 10 == 0) {
            ASSERT_FALSE(load(missing).isEmpty());
        }
    };
    for (int i = 0; i < 100; ++i)
        cycle(i);
    const Footprint before = footprint();
    for (int i = 100; i < 1000; ++i)
        cycle(i);
    const Footprint after = footprint();
    std::printf("after 100 cycles: %ld kB resident, %ld open files; after 1000: %ld kB, %ld open files\n",
                before.residentKb, before.openFiles, after.residentKb, after.openFiles);
    EXPECT_LE(after.openFiles, before.openFiles);
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer holds freed memory back on purpose
    // A leak of the main list's text per cycle would be 900 × 10 kB.
    EXPECT_LT(after.residentKb - before.residentKb, 3000);
#endif
}
