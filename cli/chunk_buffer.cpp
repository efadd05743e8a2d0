#include "chunk_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "large_pages.h"

namespace kawarin::cli {

ChunkBuffer::~ChunkBuffer() { std::free(data_); }

// realloc, not new[]: for large blocks the C library moves pages instead of copying bytes.
void ChunkBuffer::reallocate(size_t capacity)
{
    void* grown = std::realloc(data_, std::max<size_t>(capacity, 1));
    if (!grown)
        throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    // Memory touched for the first time is slow here (a fault per 4 KiB page); a block that holds
    // a long line, too large for the heap, is asked for in 2 MiB pages.
    if (capacity >= 2 * kHugePage)
        adviseHugePages(data_, capacity_);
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
