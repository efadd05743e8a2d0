/*
 * Checks how readListFile() turns the raw bytes of a file into UTF-8 text with "\n" breaks, and
 * which message it throws when it refuses a file. Each case writes its exact bytes into a
 * temporary folder, reads them back through the loader and compares the result. Refusals go
 * through errorOf(), which turns the exception into a string that can be compared in the same way.
 */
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
    // Takes a std::string and writes its full size, so NUL bytes reach the file. Opening for
    // writing truncates, which lets the tables below reuse one file name.
    QString write(const char* name, const std::string& bytes)
    {
        const QString path = folder.filePath(QString::fromUtf8(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Returns the message of a PlatformError, or a fixed text when the read succeeds, so an
    // unexpected success shows up as a plain mismatch. Another kind of exception passes through
    // and fails the test.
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
    // CR LF, a lone CR and a lone LF each count as one break, so "a\rb\nc\r\n" becomes
    // "a\nb\nc\n". The text ends at its first NUL: the six bytes of "ab\0cd\n" give "ab". Those
    // rows state their length because a plain literal would already stop at the NUL.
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

TEST_F(ListLoaderTest, RecognisesEveryJapaneseEncoding)
{
    using namespace std::string_literals;
    const struct {
        const char* encoding;
        // The UTF-16 rows need the s suffix, as they contain zero bytes. Such a byte is half of a
        // character there and does not end the text; a whole NUL character does, which is why the
        // UTF-16BE row yields just 表示.
        std::string bytes;
        // Bytes can be valid in several encodings: C9 BD is 表 in EUC-JP, two half-width katakana
        // in CP932 and one Latin letter in UTF-8, and the kanji is expected. In the cut UTF-8 row
        // each of the two leftover bytes becomes its own U+FFFD.
        std::string text;
    } cases[] = {
        // Second bytes 0x5C (ソ表能) and half-width katakana.
        {"CP932", "\x83\x5C\x95\x5C\x94\x5C\x82\xCD\x0D\x0A\xB1\xB2\xB3\xB4\xB5\x81\x41\x94\xBC\x8A\x70\x83\x4A\x83\x69\x0D\x0A",
         "ソ表能は\nｱｲｳｴｵ、半角カナ\n"},
        {"CP932 wave dash", "\x94\x67\x81\x60\x90\xFC\x0A", "波\uFF5E線\n"},
        {"EUC-JP",
         "\xC6\xFC\xCB\xDC\xB8\xEC\xA4\xCE\xCA\xB8\xBE\xCF\xA4\xC7\xA4\xB9\xA1\xA3\xA5\xAB\xA5\xBF\xA5\xAB"
         "\xA5\xCA\xA4\xC8\xA4\xD2\xA4\xE9\xA4\xAC\xA4\xCA\xA1\xA2\xB4\xC1\xBB\xFA\xA4\xF2\xB4\xDE\xA4\xDF"
         "\xA4\xDE\xA4\xB9\xA1\xA3\x0A\xA5\xBD\xC9\xBD\xC7\xBD\x0A",
         "日本語の文章です。カタカナとひらがな、漢字を含みます。\nソ表能\n"},
        {"UTF-8", "ソ表能\r\nｱｲｳ", "ソ表能\nｱｲｳ"},
        {"UTF-8 BOM", "\xEF\xBB\xBFソ表能\n", "ソ表能\n"},
        {"UTF-16LE", "\xFF\xFE\x61\x00\x62\x00\x0D\x00\x0A\x00\xAB\x30\xCA\x30\x0A\x00"s, "ab\nカナ\n"},
        {"UTF-16BE NUL character", "\xFE\xFF\x88\x68\x79\x3A\x00\x00\x5F\x8C\x30\x8D"s, "表示"},
        {"none: CP932 with U+FFFD", "ab\xFF\r\n", "ab\uFFFD\n"},
        {"one kanji in CP932, also EUC-JP", "\x8E\xC0\n", "実\n"},
        {"one kanji in EUC-JP, also CP932", "\xB4\xD6\n", "間\n"},
        {"a common kanji in EUC-JP, also CP932 and UTF-8", "\xC9\xBD\n", "表\n"},
        // Half-width katakana or two EUC-JP kanji: too close to call, so the window's own reading.
        {"in doubt: CP932", "\xB6\xC0\xB6\xC5\n", "ｶﾀｶﾅ\n"},
        {"UTF-8 with a stray byte", "\xFF\n日本語のテキストです。\n", "\uFFFD\n日本語のテキストです。\n"},
        {"UTF-8 cut inside its last character", "日本語のテキスト\xE3\x81", "日本語のテキスト\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        // The encoding's name serves the failure message alone; the loader is given nothing but
        // the file.
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(readListFile(write("list.txt", c.bytes)), c.text);
    }
}

TEST_F(ListLoaderTest, FilesThatCannotBeOpenedNameThePath)
{
    const QString missing = folder.filePath(QStringLiteral("無い.txt"));
    EXPECT_EQ(errorOf(missing), "ファイル " + missing.toStdString() + " は開けません");
    // A folder exists but is no list, and it gets the same message as a file that does not exist.
    EXPECT_EQ(errorOf(folder.path()), "ファイル " + folder.path().toStdString() + " は開けません");
    if (::geteuid() != 0) {  // root reads every file
        const QString locked = write("locked.txt", "x");
        // Leaves the owner write permission without read permission, so the file exists and
        // opening it for reading fails.
        QFile::setPermissions(locked, QFileDevice::WriteOwner);
        EXPECT_EQ(errorOf(locked), "ファイル " + locked.toStdString() + " は開けません");
    }
}

// The limit is inclusive: 101 bytes are refused at a limit of 100 and read in full at 101.
TEST_F(ListLoaderTest, RefusesAFileOverTheLimitBeforeReadingIt)
{
    const QString path = write("big.txt", std::string(101, 'x'));
    EXPECT_EQ(errorOf(path, 100), "文字列の大きさが メモ の制限を越えました");
    EXPECT_EQ(readListFile(path, 101), std::string(101, 'x'));
}
