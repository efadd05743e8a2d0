#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace kawarin {

/// Tells, for a replacement text, whether an occurrence of any search text could overlap it
/// once inserted into any line. When none can, a replacement creates no new occurrence and the
/// line need not be scanned again around it.
///
/// An occurrence overlapping inserted text R either holds four bytes of R (so shares a 4-byte
/// gram with R), or covers at most three bytes of R at its edge (so starts with a short suffix of
/// R or ends with a short prefix of R), or lies inside R, or holds all of a short R.
class OverlapIndex {
public:
    explicit OverlapIndex(const std::vector<std::string_view>& patterns);

    bool mayOverlap(std::string_view replacement) const;

private:
    std::vector<std::string_view> patterns_;  // views into the caller's strings
    std::unordered_set<uint32_t> grams_;      // every 4-byte gram of every pattern
    std::unordered_set<std::string> heads_;   // pattern prefixes of 1..3 bytes
    std::unordered_set<std::string> tails_;   // pattern suffixes of 1..3 bytes
    std::unordered_set<std::string> shorts_;  // patterns of 1..3 bytes
};

}  // namespace kawarin
