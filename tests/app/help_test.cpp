// Help › help, support page and mail to the author: exactly what each hands to the desktop.

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "contact.h"
#include "main.h"
#include "platform/url_opener.h"

namespace {

/// Picks the given menu entries of a fresh main window and returns what reached the opener.
QList<QUrl> targetsOf(std::initializer_list<const char *> entries)
{
    TForm1 form;
    // The list is declared before the recorder because the lambda writes to it by reference.
    // Locals are destroyed in reverse order, so the recorder is gone before the list.
    QList<QUrl> opened;
    const kawarin::platform::ScopedUrlHandler recorder([&](const QUrl &url) { opened << url; });
    for (const char *entry : entries)
        form.findChild<QAction *>(QString::fromLatin1(entry))->trigger();
    return opened;
}

TEST(HelpCommands, EachHandsItsOneTargetToTheOpener)
{
    const QString readme = QCoreApplication::applicationDirPath() + QStringLiteral("/readme.txt");
    const struct {
        const char *entry;
        QUrl target;
        // Stated apart from the target because P1 and N12 take their targets from the same
        // constants as the program. If the mail constant lost its "mailto:", the target would
        // still match and the literal here would fail.
        QString scheme;
    } rows[] = {
        {"H1", QUrl::fromLocalFile(readme), QStringLiteral("file")},
        {"P1", QUrl(QString::fromUtf8(kawarin::supportPageUrl)), QUrl(QString::fromUtf8(kawarin::supportPageUrl)).scheme()},
        {"N12", QUrl(QString::fromUtf8(kawarin::authorMailUrl)), QStringLiteral("mailto")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.entry);
        const QList<QUrl> opened = targetsOf({row.entry});
        // Must be an ASSERT: front() on an empty list is undefined, and a second URL would mean
        // the command opened more than its one target.
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.front(), row.target);
        EXPECT_EQ(opened.front().scheme(), row.scheme);
    }
}

// The child half of ReadmeFoundBesideTheRealProgram: a copy of this test program, started
// elsewhere, writes the help target it would open into the file the parent names.
TEST(HelpCommands, ChildReportsReadmeTarget)
{
    const QString report = qEnvironmentVariable("KAWARIN_HELP_REPORT");
    // An unset variable reads as an empty string, so an ordinary run of the suite skips this test
    // and writes no file.
    if (report.isEmpty())
        GTEST_SKIP() << "only run as the child of ReadmeFoundBesideTheRealProgram";
    const QList<QUrl> opened = targetsOf({"H1"});
    ASSERT_EQ(opened.size(), 1);
    QFile out(report);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // The encoded form is plain ASCII with the Japanese folder names percent-encoded.
    // readmeTargetOf() reverses it with fromEncoded().
    out.write(opened.front().toEncoded());
}

/// Runs `program` from `folder` as the reporting child and returns the target it reported.
QUrl readmeTargetOf(const QString &program, const QString &folder, const QString &report)
{
    QProcess child;
    child.setProgram(program);
    child.setArguments({QStringLiteral("--gtest_filter=HelpCommands.ChildReportsReadmeTarget")});
    // The child starts in an unrelated folder, so a readme path built from the working directory
    // would differ from the expected one.
    child.setWorkingDirectory(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KAWARIN_HELP_REPORT"), report);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start();
    // Covers a child that did not start, ran longer than 60 seconds or had a failing test. The
    // empty URL returned then is not a local file, so the caller's checks fail too.
    if (!child.waitForFinished(60000) || child.exitCode() != 0) {
        ADD_FAILURE() << "child failed: " << child.readAllStandardOutput().toStdString();
        return {};
    }
    QFile in(report);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QUrl::fromEncoded(in.readAll());
}

TEST(HelpCommands, ReadmeFoundBesideTheRealProgram)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Paths are compared as text further down, so symbolic links in the temp path itself are
    // resolved first.
    const QDir root(QDir(temp.path()).canonicalPath());
    const QString programFolder = root.filePath(QStringLiteral("道具 置き場/カワリン"));
    const QString linkFolder = root.filePath(QStringLiteral("リンク"));
    const QString elsewhere = root.filePath(QStringLiteral("作業中"));
    for (const QString &folder : {programFolder, linkFolder, elsewhere})
        ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = programFolder + QStringLiteral("/カワリン試験");
    const QString link = linkFolder + QStringLiteral("/kawarin");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), program));
    ASSERT_TRUE(QFile::link(program, link));

    // The same folder is expected for both starts: going through the link must lead to the
    // program's own folder, not to the link's. The readme itself is not created, as just its path
    // is compared.
    const QString expected = programFolder + QStringLiteral("/readme.txt");
    for (const QString &started : {program, link}) {
        SCOPED_TRACE(started.toStdString());
        const QString report = root.filePath(QStringLiteral("report"));
        // Without this, the second round could read the first round's report and pass although its
        // child wrote nothing.
        QFile::remove(report);
        const QUrl target = readmeTargetOf(started, elsewhere, report);
        EXPECT_TRUE(target.isLocalFile());
        EXPECT_EQ(target.toLocalFile(), expected);
    }
}

}  // namespace
