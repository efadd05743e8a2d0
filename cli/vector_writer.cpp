#include "vector_writer.h"

#include <climits>
#include <algorithm>
#include <array>
#include <cerrno>

#include "file_error.h"

namespace kawarin::cli {
namespace {

// Drops what a write took from the front of `batch`.
void consume(std::span<iovec>& batch, size_t written)
{
    while (!batch.empty() && written >= batch.front().iov_len) {
        written -= batch.front().iov_len;
        batch = batch.subspan(1);
    }
    if (written > 0) {
        batch.front().iov_base = static_cast<char*>(batch.front().iov_base) + written;
        batch.front().iov_len -= written;
    }
}

void writeBatch(int fd, std::span<iovec> batch, const std::string& name)
{
    consume(batch, 0);  // leading empty pieces: a batch left non-empty always has bytes first
    while (!batch.empty()) {
        const ssize_t written = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
        if (written < 0 && errno == EINTR)
            continue;
        if (written == 0)
            errno = EIO;  // no progress and no reason: retrying would never end
        if (written <= 0)
            throwSystemError(Message::CannotWrite, name);
        consume(batch, static_cast<size_t>(written));
    }
}

}  // namespace

void writeAllPieces(int fd, std::span<const iovec> pieces, const std::string& name)
{
    std::array<iovec, IOV_MAX> batch;  // a copy: a short write changes its pieces
    while (!pieces.empty()) {
        const size_t count = std::min(pieces.size(), batch.size());
        std::copy_n(pieces.begin(), count, batch.begin());
        writeBatch(fd, std::span(batch.data(), count), name);
        pieces = pieces.subspan(count);
    }
}

}  // namespace kawarin::cli
