#include "chunk_edits.h"

namespace kawarin::cli {
namespace {

// An unchanged stretch shorter than this, between new lines, is copied rather than written
// from the input: a piece of its own costs the writer more than copying a few lines.
constexpr size_t shortStretch = 512;
// A new line this long is taken from the engine rather than copied into the arena.
constexpr size_t takenFrom = size_t{1} << 20;

}  // namespace

void ChunkEdits::begin(std::string_view input)
{
    input_ = input;
    done_ = 0;
    changed_ = false;
    arena_.resize(0);
    planned_.clear();
    pieces_.clear();
    taken_.clear();
}

void ChunkEdits::lineChanged(size_t begin, size_t end, std::string_view line)
{
    if (!startChange(begin, end, line))
        return;
    addToArena(line);
    done_ = end;
}

void ChunkEdits::takeLine(size_t begin, size_t end, std::string& line)
{
    if (line.size() < takenFrom) {
        lineChanged(begin, end, std::string_view(line));
        return;
    }
    if (!startChange(begin, end, line))
        return;
    planned_.push_back({From::Taken, taken_.size(), line.size()});
    taken_.emplace_back().swap(line);
    done_ = end;
}

// Records the input before a change; false when the line is no change.
bool ChunkEdits::startChange(size_t begin, size_t end, std::string_view line)
{
    if (input_.substr(begin, end - begin) == line)
        return false;
    changed_ = true;
    const bool arenaLast = !planned_.empty() && planned_.back().from == From::Arena;
    if (arenaLast && begin - done_ < shortStretch)
        addToArena(input_.substr(done_, begin - done_));
    else
        addInput(done_, begin);
    return true;
}

void ChunkEdits::end()
{
    addInput(done_, input_.size());
    done_ = input_.size();
    pieces_.reserve(planned_.size());
    for (const Piece& piece : planned_) {
        const char* at = piece.from == From::Taken ? taken_[piece.offset].data()
                       : (piece.from == From::Arena ? arena_.data() : input_.data()) + piece.offset;
        pieces_.push_back({const_cast<char*>(at), piece.size});
    }
}

void ChunkEdits::addInput(size_t begin, size_t end)
{
    if (begin < end)
        planned_.push_back({From::Input, begin, end - begin});
}

void ChunkEdits::addToArena(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (planned_.empty() || planned_.back().from != From::Arena)
        planned_.push_back({From::Arena, arena_.size(), 0});
    arena_.append(bytes);
    planned_.back().size += bytes.size();
}

}  // namespace kawarin::cli
