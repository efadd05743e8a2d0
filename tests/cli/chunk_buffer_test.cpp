// The buffer a chunk is read into: growing from the heap into a mapping of its own and back
// keeps every byte.
#include "chunk_buffer.h"

#include <gtest/gtest.h>

#include <string>

using namespace kawarin::cli;

namespace {

std::string block(size_t k) { return std::string(size_t{1} << 20, static_cast<char>('a' + k % 26)); }

TEST(ChunkBuffer, GrowingPastTheHeapAndShrinkingBackKeepsTheBytes)
{
    ChunkBuffer buffer;
    std::string expected;
    for (size_t k = 0; k < 40; ++k) {  // through the heap, across into a mapping, remapped
        buffer.append(block(k));
        expected += block(k);
    }
    EXPECT_TRUE(buffer.view() == expected);
    buffer.resize(3 << 20);
    buffer.shrink(2 << 20);  // not below the size: stays a mapping
    EXPECT_TRUE(buffer.view() == expected.substr(0, 3 << 20));
    buffer.resize(100);
    buffer.shrink(1000);  // back onto the heap
    EXPECT_LE(buffer.capacity(), 1000u);
    EXPECT_TRUE(buffer.view() == expected.substr(0, 100));
    ChunkBuffer other;
    other.append("xyz");
    other.swap(buffer);
    EXPECT_EQ(buffer.view(), "xyz");
    EXPECT_TRUE(other.view() == expected.substr(0, 100));
    other.reserve(size_t{64} << 20);  // from the heap straight into a mapping
    EXPECT_TRUE(other.view() == expected.substr(0, 100));
}

}  // namespace
