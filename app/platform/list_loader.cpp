#include "list_loader.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "encoding.h"
#include "errors.h"
#include "list_file.h"

namespace kawarin::platform {
namespace {

class FileHandle {
public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { if (fd_ >= 0) ::close(fd_); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

PlatformError cannotOpen(const QString& path)
{
    return PlatformError("ファイル " + path.toStdString() + " は開けません");
}

PlatformError tooLarge()
{
    return PlatformError("文字列の大きさが メモ の制限を越えました");
}

// Reads at most limit + 1 bytes, so a file that grew after it was measured is still refused.
std::string readAll(int fd, size_t limit, const QString& path)
{
    std::string bytes;
    size_t size = 0;
    for (;;) {
        bytes.resize(std::min(limit + 1, std::max<size_t>(size * 2, 64 * 1024)));
        const ssize_t got = ::read(fd, bytes.data() + size, bytes.size() - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw cannotOpen(path);
        size += static_cast<size_t>(got);
        if (size > limit)
            throw tooLarge();
        if (got == 0)
            break;
    }
    bytes.resize(size);
    return bytes;
}

}  // namespace

std::string readListFile(const QString& path, size_t limit)
{
    // Non-blocking, so that a FIFO cannot hang the window before it is refused below.
    const FileHandle file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (file.fd() < 0 || ::fstat(file.fd(), &info) != 0 || !S_ISREG(info.st_mode))
        throw cannotOpen(path);
    if (static_cast<unsigned long long>(info.st_size) > limit)
        throw tooLarge();
    return listFileText(readAll(file.fd(), limit, path));
}

std::string listFileText(std::string_view bytes)
{
    const std::string decoded = kawarin::decodeText(bytes).text;
    std::string_view text = decoded;
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    const bool finalBreak = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    std::string result;
    result.reserve(text.size());
    // Line by line into the result: a vector of the lines would cost 32 bytes per line, a
    // gigabyte for a file of line breaks at the memo's limit.
    kawarin::ListLines lines(text);
    for (std::string_view entry; lines.next(entry);) {
        result += entry;
        result += '\n';
    }
    if (!finalBreak && !result.empty())
        result.pop_back();
    return result;
}

}  // namespace kawarin::platform
