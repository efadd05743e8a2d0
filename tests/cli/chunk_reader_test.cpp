// The chunk reader: whole lines in every chunk, at any chunk size, from a file or a pipe.
#include "chunk_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <thread>

#include "cli_runner.h"

using namespace kawarin::cli;
using namespace kawarin::test;

namespace {

/// Breaks of every kind, CR LF often, and one line longer than any chunk size tried.
std::string mixedText(unsigned seed)
{
    std::mt19937 random(seed);
    const char* pieces[] = {"ab", "\r\n", "\r", "\n", "xyz", "\r\n\r\n", "\n\r"};
    std::string text;
    for (int i = 0; i < 400; ++i)
        text += pieces[random() % 7];
    text += std::string(300, 'L') + "\r\n";
    for (int i = 0; i < 100; ++i)
        text += pieces[random() % 7];
    return text;
}

std::string asUtf16(const std::string& text, bool bigEndian)
{
    std::string wide;
    for (const char c : text)
        wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return wide;
}

/// Hands `text` on through a pipe a few bytes at a time, so that reads come back short.
class TricklingPipe {
public:
    explicit TricklingPipe(const std::string& text)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("pipe");
        readEnd_ = ends[0];
        writer_ = std::thread([text, fd = ends[1]] {
            for (size_t at = 0; at < text.size(); at += 3)
                (void)!::write(fd, text.data() + at, std::min<size_t>(3, text.size() - at));
            ::close(fd);
        });
    }
    ~TricklingPipe()
    {
        writer_.join();
        ::close(readEnd_);
    }
    int fd() const { return readEnd_; }

private:
    int readEnd_;
    std::thread writer_;
};

std::vector<std::string> chunksOf(int fd, size_t chunkSize, int utf16)
{
    ChunkReader reader(fd, "text", chunkSize);
    if (utf16)
        reader.useUtf16(utf16 == 2);
    std::vector<std::string> chunks;
    ChunkBuffer chunk;
    while (reader.next(chunk))
        chunks.emplace_back(chunk.view());
    return chunks;
}

// Checks the chunks of `text` (0: bytes, 1: UTF-16 LE, 2: UTF-16 BE).
void expectWholeLines(const std::vector<std::string>& chunks, const std::string& text, int utf16)
{
    const size_t unit = utf16 ? 2 : 1, low = utf16 == 2 ? 1 : 0;
    const auto unitAt = [&](const std::string& chunk, size_t at) {
        return utf16 && chunk[at + 1 - low] != '\0' ? '?' : chunk[at + low];
    };
    std::string joined;
    for (size_t i = 0; i < chunks.size(); ++i) {
        const std::string& chunk = chunks[i];
        ASSERT_FALSE(chunk.empty()) << "chunk " << i;
        joined += chunk;
        if (i + 1 == chunks.size())
            break;
        const char last = unitAt(chunk, chunk.size() - unit);
        ASSERT_TRUE(last == '\n' || last == '\r') << "chunk " << i << " cut inside a line";
        ASSERT_FALSE(last == '\r' && unitAt(chunks[i + 1], 0) == '\n') << "chunk " << i << " cut inside a CR LF";
    }
    EXPECT_EQ(joined, text);
}

TEST(ChunkReader, WholeLinesAtEveryChunkSizeAndNeverInsideACrLf)
{
    TempFolder folder;
    for (int utf16 : {0, 1, 2}) {
        for (unsigned seed : {0u, 1u, 2u, 3u, 4u}) {
            const std::string bytes = seed == 0 ? "" : seed == 4 ? "\r" : mixedText(seed);
            const std::string text = utf16 ? asUtf16(bytes, utf16 == 2) : bytes;
            writeFile(folder / "text", text);
            for (size_t chunkSize = 1; chunkSize <= 48; ++chunkSize) {
                SCOPED_TRACE("utf16 " + std::to_string(utf16) + ", seed " + std::to_string(seed) +
                             ", chunk size " + std::to_string(chunkSize));
                const int fd = ::open((folder / "text").c_str(), O_RDONLY);
                expectWholeLines(chunksOf(fd, chunkSize, utf16), text, utf16);
                ::close(fd);
            }
        }
    }
}

TEST(ChunkReader, ShortReadsFromAPipeGiveTheSameChunks)
{
    TempFolder folder;
    const std::string text = mixedText(4);
    writeFile(folder / "text", text);
    for (size_t chunkSize : {1, 7, 64, 4096}) {
        SCOPED_TRACE(chunkSize);
        const int fd = ::open((folder / "text").c_str(), O_RDONLY);
        const std::vector<std::string> fromFile = chunksOf(fd, chunkSize, 0);
        ::close(fd);
        const TricklingPipe pipe(text);
        EXPECT_EQ(chunksOf(pipe.fd(), chunkSize, 0), fromFile);
    }
}

TEST(ChunkReader, PeekedBytesAndAByteOrderMarkComeFirst)
{
    TempFolder folder;
    writeFile(folder / "text", "\xEF\xBB\xBFone\ntwo\nthree");
    const int fd = ::open((folder / "text").c_str(), O_RDONLY);
    ChunkReader reader(fd, "text", 4);
    EXPECT_EQ(reader.peek(5), "\xEF\xBB\xBFon");
    reader.skip(3);
    std::string joined;
    ChunkBuffer chunk;
    while (reader.next(chunk))
        joined += std::string(chunk.view()) + "|";
    EXPECT_EQ(joined, "one\n|two\n|three|");
    ::close(fd);
}

// A line longer than a chunk ends a part where the cutter says (here: before its last '|'),
// is read to its end once the cutter finds no place, and the next long line is asked again.
TEST(ChunkReader, ALongLineInPartsWhereTheCutterAllows)
{
    TempFolder folder;
    writeFile(folder / "text", "ab\nx|xx|xxxyyyyyyyyyy\nz|zz|zz\nend");
    const int fd = ::open((folder / "text").c_str(), O_RDONLY);
    ChunkReader reader(fd, "text", 4);
    reader.cutLongLines([](std::string_view part) {
        EXPECT_EQ(part.find_first_of("\r\n"), std::string_view::npos) << part;
        const size_t bar = part.rfind('|');
        return bar == std::string_view::npos ? 0 : bar;
    });
    std::vector<std::string> chunks;
    ChunkBuffer chunk;
    while (reader.next(chunk))
        chunks.emplace_back(chunk.view());
    EXPECT_EQ(chunks, (std::vector<std::string>{"ab\n", "x", "|xx", "|xxxyyyyyyyyyy\n", "z", "|zz", "|zz\n", "end"}));
    ::close(fd);
}

// Held at its first byte above 0x7F, a text ends before that line, however the lines fall into
// chunks and reads; let go, it goes on from there, and nothing is lost or repeated.
TEST(ChunkReader, HeldBeforeTheFirstLineWithAByteAbove7F)
{
    const std::string ascii = mixedText(7);
    const struct {
        const char* what;
        std::string text;
        size_t heldAt;
    } cases[] = {
        {"after lines of every break", ascii + "\nabc\xE3\x81\x82\nxyz\n", ascii.size() + 1},
        {"after a CR", "ab\rc\x82\n", 3},
        {"in the first line", "ab\x82\ncd\n", 0},
        {"in the last line, without a break", "ab\ncd\x82", 3},
        {"nowhere", ascii, ascii.size()},
        {"an empty text", "", 0},
    };
    for (const auto& c : cases)
        for (const size_t chunkSize : {1, 5, 64, 4096}) {
            SCOPED_TRACE(std::string(c.what) + ", chunks of " + std::to_string(chunkSize));
            TricklingPipe pipe(c.text);
            ChunkReader reader(pipe.fd(), "text", chunkSize);
            reader.holdAtNonAscii(true);
            std::string before, after;
            ChunkBuffer chunk;
            while (reader.next(chunk))
                before += chunk.view();
            EXPECT_FALSE(reader.next(chunk));  // held, not ended
            EXPECT_EQ(before, c.text.substr(0, c.heldAt));
            EXPECT_EQ(reader.handedOn(), c.heldAt);
            reader.holdAtNonAscii(false);
            EXPECT_EQ(reader.peek(3), c.text.substr(c.heldAt, 3));
            while (reader.next(chunk))
                after += chunk.view();
            EXPECT_EQ(before + after, c.text);
        }
}

// Read ahead to its first byte above 0x7F, a stream gives the bytes from that line on, and its
// chunks then run on from the temporary file into the rest of the stream unbroken.
TEST(ChunkReader, ReadAheadToTheFirstByteAbove7F)
{
    const std::string head = mixedText(3) + "\n", tail = std::string(200000, 'z') + "\n" + mixedText(4);
    const struct {
        const char* what;
        std::string text, seen;
        uint64_t offset;
    } cases[] = {
        {"a line, then far more than asked for", head + "ab\x82" + tail, "ab\x82zzz", head.size()},
        {"a line longer than asked for", head + "abcdef\x82", "cdef\x82", head.size() + 2},
        {"at the end", head + "\x82", "\x82", head.size()},
        {"in the line the peek ends in", "abcdef\x82\n", "cdef\x82\n", 2},
        {"nowhere", head, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TricklingPipe pipe(c.text);
        ChunkReader reader(pipe.fd(), "text", 64);
        EXPECT_EQ(reader.peek(5), c.text.substr(0, 5));
        uint64_t offset = 0;
        EXPECT_EQ(reader.readAheadToNonAscii(4, offset), c.seen);
        EXPECT_EQ(offset, c.offset);
        std::string all;
        ChunkBuffer chunk;
        while (reader.next(chunk))
            all += chunk.view();
        EXPECT_TRUE(all == c.text) << all.size() << " bytes of " << c.text.size();
    }
}

}  // namespace
