#pragma once

#include <cstddef>
#include <string_view>

namespace kawarin::cli {

/// Bytes of one chunk, kept for reuse from chunk to chunk. Growing never fills the new space
/// (a read overwrites it anyway), and a large block grows by moving pages, so a long line costs
/// no copy per step and is held once.
class ChunkBuffer {
public:
    ChunkBuffer() = default;
    ~ChunkBuffer();
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;

    char* data() { return data_; }
    const char* data() const { return data_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    size_t capacity() const { return capacity_; }
    char operator[](size_t i) const { return data_[i]; }
    std::string_view view() const { return {data_, size_}; }

    /// Room for at least `capacity` bytes, keeping the content. Throws std::bad_alloc.
    void reserve(size_t capacity);
    /// Gives memory back down to `capacity` (not below the size) when it holds much more.
    void shrink(size_t capacity);
    /// Sets the size within the capacity; new bytes are whatever the caller wrote there.
    void resize(size_t size) { size_ = size; }
    void append(std::string_view bytes);
    void swap(ChunkBuffer& other) noexcept;

private:
    void reallocate(size_t capacity);
    void release();

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace kawarin::cli
