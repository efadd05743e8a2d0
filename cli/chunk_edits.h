#pragma once

#include <sys/uio.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "chunk_buffer.h"
#include "substitution.h"

namespace kawarin::cli {

/// What one chunk of input becomes, recorded on a worker thread as the pieces to write: the
/// stretches no pair changed, straight from the input, and the new lines, copied into an
/// arena that is reused from chunk to chunk. A short unchanged stretch between two new lines
/// goes into the arena too, so that a chunk of many changed lines is a few large pieces. A long
/// new line that the engine hands over is kept as it is, not copied.
class ChunkEdits final : public Substitution::ChangeSink {
public:
    /// Starts over for `input`, which must outlive the pieces.
    void begin(std::string_view input);
    /// input[begin, end) becomes `line`; the same bytes again are no change.
    void lineChanged(size_t begin, size_t end, std::string_view line) override;
    /// The same, taking a long line's memory (`line` is left empty) instead of copying it.
    void takeLine(size_t begin, size_t end, std::string& line) override;
    /// Adds the input after the last change and makes the pieces ready to write.
    void end();

    bool changed() const { return changed_; }
    /// The output, in order; valid until the next begin().
    std::span<const iovec> pieces() const { return pieces_; }

private:
    /// A piece before end(): the arena may still move, so it is kept as an offset.
    enum class From : uint8_t { Input, Arena, Taken };
    struct Piece {
        From from;
        size_t offset;  // in the input or the arena, or the index of a taken line
        size_t size;
    };

    bool startChange(size_t begin, size_t end, std::string_view line);
    void addInput(size_t begin, size_t end);
    void addToArena(std::string_view bytes);

    std::string_view input_;
    size_t done_ = 0;  // input up to here is in the pieces
    bool changed_ = false;
    ChunkBuffer arena_;
    std::vector<std::string> taken_;
    std::vector<Piece> planned_;
    std::vector<iovec> pieces_;
};

}  // namespace kawarin::cli
