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

    KeySet grams_;                            // every 4-byte gram of every pattern
    KeySet heads_;                            // pattern prefixes of 1..3 bytes
    KeySet tails_;                            // pattern suffixes of 1..3 bytes
    KeySet shorts_;                           // patterns of 1..3 bytes
    unsigned shortLengths_ = 0;               // bit k: some pattern is k bytes long
    KeySet inside_;                           // strings of 1..3 bytes anywhere in a pattern
};

}  // namespace kawarin
