#include <string>

#include <unistd.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/errors.h"
#include "platform/list_loader.h"

using kawarin::platform::PlatformError;
using kawarin::platform::readListFile;

namespace {

class ListLoaderTest : public ::testing::Test {
protected:
    QString write(const char* name, const std::string& bytes)
    {
        const QString path = folder.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    static std::string errorOf(const QString& path, size_t limit = kawarin::platform::memoLimit)
    {
        try {
            readListFile(path, limit);
        } catch (const PlatformError& error) {
            return error.what();
        }
        return "(no error)";
    }

    QTemporaryDir folder;
};

}  // namespace

TEST_F(ListLoaderTest, LineBreaksFinalBreakAndNul)
{
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"a", "a"},
        {"a\r\nb\r\n", "a\nb\n"},
        {"a\rb\nc\r\n", "a\nb\nc\n"},
        {"a\n\r\nb", "a\n\nb"},
        {"\r\n", "\n"},
        {"a\r", "a\n"},
        {std::string("ab\0cd\n", 6), "ab"},
        {std::string("\0a", 2), ""},
        {"\xEF\xBB\xBF" "先頭\n", "先頭\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(readListFile(write("list.txt", c.bytes)), c.text);
    }
}

TEST_F(ListLoaderTest, FilesThatCannotBeOpenedNameThePath)
{
    const QString missing = folder.filePath(QStringLiteral("無い.txt"));
    EXPECT_EQ(errorOf(missing), "ファイル " + missing.toStdString() + " は開けません");
    EXPECT_EQ(errorOf(folder.path()), "ファイル " + folder.path().toStdString() + " は開けません");
    if (::geteuid() != 0) {  // root reads every file
        const QString locked = write("locked.txt", "x");
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        EXPECT_EQ(errorOf(locked), "ファイル " + locked.toStdString() + " は開けません");
    }
}

TEST_F(ListLoaderTest, RefusesAFileOverTheLimitBeforeReadingIt)
{
    const QString path = write("big.txt", std::string(101, 'x'));
    EXPECT_EQ(errorOf(path, 100), "文字列の大きさが メモ の制限を越えました");
    EXPECT_EQ(readListFile(path, 101), std::string(101, 'x'));
}
