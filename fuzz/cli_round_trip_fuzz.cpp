// kawarin-cli's own path from file to standard output, in every --encoding: with pairs that
// change nothing (each search text is its own replacement, so they match but keep every
// byte), the output equals the input byte for byte. Also the chunk reader at tiny chunk sizes:
// its chunks put together give the text back, each cut right after a line break.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "chunk_reader.h"
#include "file_error.h"
#include "options.h"
#include "pair_lists.h"
#include "runner.h"

using namespace kawarin;
using namespace kawarin::cli;

namespace {

void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

/// An in-memory file, reachable by a path so that the program opens it as it would any file.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("fuzz", 0)) { require(fd_ >= 0, "memfd_create"); }
    std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    int fd() const { return fd_; }
    void fill(const std::string& bytes) const
    {
        require(ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0 && pwrite(fd_, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()), "write");
    }
    std::string content() const
    {
        std::string bytes(static_cast<size_t>(lseek(fd_, 0, SEEK_END)), '\0');
        require(pread(fd_, bytes.data(), bytes.size(), 0) == ssize_t(bytes.size()), "read");
        return bytes;
    }

private:
    int fd_;
};

struct StandardOutputTo {
    explicit StandardOutputTo(int fd) : saved(dup(STDOUT_FILENO)) { dup2(fd, STDOUT_FILENO); }
    ~StandardOutputTo()
    {
        dup2(saved, STDOUT_FILENO);
        close(saved);
    }
    int saved;
};

bool isAscii(const std::string& bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void checkChunks(const MemoryFile& file, const std::string& text, size_t chunkSize, bool utf16, bool bigEndian)
{
    require(lseek(file.fd(), 0, SEEK_SET) == 0, "seek");
    ChunkReader reader(file.fd(), "fuzz", chunkSize);
    require(reader.peek(4) == std::string_view(text).substr(0, 4), "peek shows other bytes");
    if (utf16)
        reader.useUtf16(bigEndian);
    std::string joined;
    ChunkBuffer chunk;
    while (reader.next(chunk)) {
        require(!chunk.empty(), "empty chunk");
        joined += chunk.view();
        const bool atEnd = joined.size() == text.size();
        const size_t last = chunk.size() - (utf16 ? 2 - bigEndian : 1);
        require(atEnd || (chunk.size() > last && (chunk[last] == '\n' || chunk[last] == '\r')),
                "chunk cut inside a line");
    }
    require(joined == text, "chunks do not give the text back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const MemoryFile list, text, output;
    FuzzedDataProvider input(data, size);
    const auto encoding = static_cast<TextEncoding>(input.ConsumeIntegralInRange<int>(0, 7));
    const unsigned jobs = input.ConsumeIntegralInRange<unsigned>(1, 2);
    const size_t chunkSize = input.ConsumeIntegralInRange<size_t>(1, 64);
    const std::string entries = input.ConsumeRandomLengthString(256);
    const std::string mainText = input.ConsumeRemainingBytesAsString();

    list.fill(entries);
    text.fill(mainText);
    output.fill("");
    Options options;
    options.searchList = options.replaceList = list.path();
    options.files = {text.path()};
    options.encoding = encoding;
    options.quiet = true;
    options.jobs = jobs;
    std::optional<PairLists> lists;
    try {
        lists.emplace(ListFile::read(list.path()), ListFile::read(list.path()), std::nullopt);
    } catch (const FileError&) {
        // Only a list that claims UTF-16 by its mark and is not is refused before any text.
        require(entries.starts_with("\xFF\xFE") || entries.starts_with("\xFE\xFF"), "the lists were refused");
        return 0;
    }
    int status = 0;
    {
        const StandardOutputTo redirect(output.fd());
        status = Runner(options, Voice{}, std::move(*lists)).run();
    }
    const bool utf16 = encoding >= TextEncoding::Utf16 && encoding <= TextEncoding::Utf16Be;
    // Only a UTF-16 text that does not decode, or an entry the text's encoding lacks, may fail.
    require(status == 0 || (status == 2 && (utf16 || encoding == TextEncoding::Auto || !isAscii(entries))),
            "the run failed");
    if (status == 0 && output.content() != mainText) {
        const std::string out = output.content();
        size_t at = 0;
        while (at < out.size() && at < mainText.size() && out[at] == mainText[at])
            ++at;
        std::fprintf(stderr, "--encoding %d, -j %u, %zu entry bytes: output of %zu bytes differs from input of %zu at %zu\n",
                     static_cast<int>(encoding), jobs, entries.size(), out.size(), mainText.size(), at);
        std::abort();
    }

    checkChunks(text, mainText, chunkSize, false, false);
    checkChunks(text, mainText, chunkSize, true, jobs == 2);
    return 0;
}
