#include "chunk_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace kawarin::cli {

namespace {

// A block this large is mapped on its own rather than taken from the heap: the heap copies a
// block to grow it past its top, old and new alive at once, and keeps what it frees.
constexpr size_t mappedFrom = size_t{16} << 20;

char* mapBlock(size_t capacity)
{
    void* block = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    // The whole mapping, never a part: a mapping split by advice can no longer be remapped.
    madvise(block, capacity, MADV_HUGEPAGE);
    return static_cast<char*>(block);
}

}  // namespace

ChunkBuffer::~ChunkBuffer() { release(); }

void ChunkBuffer::release()
{
    if (capacity_ >= mappedFrom)
        munmap(data_, capacity_);
    else
        std::free(data_);
}

// Small blocks come from the heap; large ones are mappings that grow by moving pages
// (mremap), never by copying bytes, so a long line costs its size once.
void ChunkBuffer::reallocate(size_t capacity)
{
    capacity = std::max<size_t>(capacity, 1);
    const bool mapped = capacity_ >= mappedFrom;
    if (capacity >= mappedFrom && mapped) {
        void* moved = mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED)
            throw std::bad_alloc();
        data_ = static_cast<char*>(moved);
    } else if (capacity >= mappedFrom || mapped) {  // across the line: one copy of the smaller
        char* block = capacity >= mappedFrom ? mapBlock(capacity) : static_cast<char*>(std::malloc(capacity));
        if (!block)
            throw std::bad_alloc();
        std::memcpy(block, data_, std::min(size_, capacity));
        release();
        data_ = block;
    } else {
        void* grown = std::realloc(data_, capacity);
        if (!grown)
            throw std::bad_alloc();
        data_ = static_cast<char*>(grown);
    }
    capacity_ = capacity;
}

void ChunkBuffer::reserve(size_t capacity)
{
    if (capacity > capacity_)
        reallocate(std::max(capacity, capacity_ + capacity_ / 2));
}

void ChunkBuffer::shrink(size_t capacity)
{
    capacity = std::max(capacity, size_);
    if (capacity_ > 2 * capacity)
        reallocate(capacity);
}

void ChunkBuffer::append(std::string_view bytes)
{
    reserve(size_ + bytes.size());
    if (!bytes.empty())
        std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void ChunkBuffer::swap(ChunkBuffer& other) noexcept
{
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
}

}  // namespace kawarin::cli
