#include "chunk_edits.h"

namespace kawarin::cli {
namespace {

// An unchanged stretch shorter than this, between new lines, is copied rather than written
// from the input: a piece of its own costs the writer more than copying a few lines.
constexpr size_t shortStretch = 512;

}  // namespace

void ChunkEdits::begin(std::string_view input)
{
    input_ = input;
    done_ = 0;
    changed_ = false;
    arena_.resize(0);
    planned_.clear();
    pieces_.clear();
}

void ChunkEdits::lineChanged(size_t begin, size_t end, std::string_view line)
{
    if (input_.substr(begin, end - begin) == line)
        return;
    changed_ = true;
    const bool arenaLast = !planned_.empty() && planned_.back().inArena;
    if (arenaLast && begin - done_ < shortStretch)
        addToArena(input_.substr(done_, begin - done_));
    else
        addInput(done_, begin);
    addToArena(line);
    done_ = end;
}

void ChunkEdits::end()
{
    addInput(done_, input_.size());
    done_ = input_.size();
    pieces_.reserve(planned_.size());
    for (const Piece& piece : planned_) {
        const char* base = piece.inArena ? arena_.data() : input_.data();
        pieces_.push_back({const_cast<char*>(base + piece.offset), piece.size});
    }
}

void ChunkEdits::addInput(size_t begin, size_t end)
{
    if (begin < end)
        planned_.push_back({false, begin, end - begin});
}

void ChunkEdits::addToArena(std::string_view bytes)
{
    if (bytes.empty())
        return;
    if (planned_.empty() || !planned_.back().inArena)
        planned_.push_back({true, arena_.size(), 0});
    arena_.append(bytes);
    planned_.back().size += bytes.size();
}

}  // namespace kawarin::cli
