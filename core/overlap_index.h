#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "charset.h"

namespace kawarin {

/// Tells, for a replacement text, whether an occurrence of any search text could overlap it
/// once inserted into any line. When none can, a replacement creates no new occurrence and the
/// line need not be scanned again around it.
///
/// An occurrence overlapping inserted text R either holds four bytes of R (so shares a 4-byte
/// gram with R), or covers at most three bytes of R at its edge (so starts with a short suffix of
/// R or ends with a short prefix of R), or lies inside R, or holds all of a short R. In a
/// multi-byte charset an occurrence starts and ends where characters do, which rules most
/// of the edge cases out.
class OverlapIndex {
public:
    explicit OverlapIndex(const std::vector<std::string_view>& patterns);

    bool mayOverlap(std::string_view replacement, Charset charset = Charset::Bytes) const;

private:
    /// A set of 32-bit keys: a 4-byte gram as it is, a string of 1..3 bytes with its length on top.
    /// It grows with the distinct keys, which even a list of millions of pairs has few of.
    class KeySet {
    public:
        void insert(uint32_t key);
        bool contains(uint32_t key) const;

    private:
        void grow();

        std::vector<uint32_t> slots_ = std::vector<uint32_t>(16);  // key + 1; 0 is a free slot
        bool hasLargest_ = false;                                   // the one key that + 1 wraps
        size_t size_ = 0;
    };

    /// Every 4-byte gram of every pattern, duplicates kept: filed by hash into small buckets,
    /// 4 bytes a gram written once in order, where a hash set would hold each twice over and
    /// grow by rehashing (a million pairs give some ten million grams).
    class GramTable {
    public:
        explicit GramTable(const std::vector<std::string_view>& patterns);
        bool contains(uint32_t gram) const;

    private:
        size_t bucketOf(uint32_t gram) const;

        unsigned shift_ = 64;
        std::vector<uint32_t> begins_;  // bucket -> its first gram in grams_; one more at the end
        std::vector<uint32_t> grams_;
    };

    GramTable grams_;
    KeySet heads_;                            // pattern prefixes of 1..3 bytes
    KeySet tails_;                            // pattern suffixes of 1..3 bytes
    KeySet shorts_;                           // patterns of 1..3 bytes
    unsigned shortLengths_ = 0;               // bit k: some pattern is k bytes long
    /// Every string of 1..3 bytes, one bit each: a list of a million pairs sets a bit for each of
    /// its bytes three times over, which a hash set would make ten times slower. Strings of three
    /// bytes take 8 KiB per first byte in use, so that a list of a few pairs stays small.
    class ShortStrings {
    public:
        /// Every string of 1..3 bytes inside `s`.
        void insertEach(std::string_view s);
        bool contains(std::string_view s) const;

    private:
        static constexpr size_t kPage = (size_t{1} << 16) / 64;

        static void set(uint64_t* bits, size_t bit) { bits[bit / 64] |= uint64_t{1} << (bit % 64); }
        static bool test(const uint64_t* bits, size_t bit) { return bits[bit / 64] >> (bit % 64) & 1; }

        std::vector<uint64_t> ones_ = std::vector<uint64_t>(256 / 64);
        std::vector<uint64_t> twos_ = std::vector<uint64_t>(kPage);
        std::vector<std::vector<uint64_t>> threes_ = std::vector<std::vector<uint64_t>>(256);  // by first byte
    };

    ShortStrings inside_;                     // strings of 1..3 bytes anywhere in a pattern
};

}  // namespace kawarin
