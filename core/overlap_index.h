#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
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
    /// `shortReplacements`: whether replacements of one to three bytes will be asked about. Only
    /// they need every string of up to three bytes inside a search text filed; without those, such
    /// a replacement is said to overlap.
    explicit OverlapIndex(std::span<const std::string_view> patterns, bool shortReplacements = true);
    explicit OverlapIndex(const std::vector<std::string_view>& patterns, bool shortReplacements = true)
        : OverlapIndex(std::span<const std::string_view>(patterns), shortReplacements)
    {
    }

    bool mayOverlap(std::string_view replacement, Charset charset = Charset::Bytes) const;

    /// Starts fetching what mayOverlap(replacement) reads first: the bucket of its first gram or,
    /// when that was fetched before, the grams the bucket holds.
    void fetchAhead(std::string_view replacement, bool bucketFetched) const
    {
        if (replacement.size() >= 4)
            grams_.fetchAhead(replacement.data(), bucketFetched);
    }

private:
    /// The 4-byte grams of every pattern, duplicates kept: filed by hash into small buckets,
    /// 4 bytes a gram written once in order, where a hash set would hold each twice over and
    /// grow by rehashing (a million pairs give some ten million grams). `sampled`: only those at
    /// a pattern's start or at a byte that does not continue a UTF-8 character (a third of the
    /// grams of Japanese UTF-8).
    class GramTable {
    public:
        GramTable(std::span<const std::string_view> patterns, bool sampled);
        bool contains(uint32_t gram) const;
        void fetchAhead(const char* gram, bool bucketFetched) const;

    private:
        size_t bucketOf(uint32_t gram) const;

        unsigned shift_ = 64;
        std::vector<uint32_t> begins_;  // bucket -> its first gram in grams_; one more at the end
        std::vector<uint32_t> grams_;
    };

    /// A set of strings of 1..3 bytes, one bit each: a list of a million pairs files each of its
    /// bytes three times over, which a hash set would make ten times slower. Strings of three
    /// bytes take 8 KiB per first byte in use, so that a list of a few pairs stays small.
    class ShortStrings {
    public:
        /// `s`, of 1..3 bytes.
        void insert(std::string_view s);
        /// Every string of 1..3 bytes inside `s`.
        void insertEach(std::string_view s);
        bool contains(std::string_view s) const
        {
            const auto* b = reinterpret_cast<const unsigned char*>(s.data());
            switch (s.size()) {
            case 1: return test(ones_.data(), b[0]);
            case 2: return test(twos_.data(), size_t{b[0]} << 8 | b[1]);
            case 3: return threes_[b[0]] && test(threes_[b[0]].get(), size_t{b[1]} << 8 | b[2]);
            default: return false;
            }
        }

    private:
        static constexpr size_t kPage = (size_t{1} << 16) / 64;

        static void set(uint64_t* bits, size_t bit) { bits[bit / 64] |= uint64_t{1} << (bit % 64); }
        static bool test(const uint64_t* bits, size_t bit) { return bits[bit / 64] >> (bit % 64) & 1; }
        uint64_t* page(unsigned char first);

        std::array<uint64_t, 256 / 64> ones_{};
        std::vector<uint64_t> twos_ = std::vector<uint64_t>(kPage);
        std::array<std::unique_ptr<uint64_t[]>, 256> threes_;  // by first byte
    };

    bool sampled_;  // grams filed where characters may start (no pattern starts inside one)
    GramTable grams_;
    ShortStrings heads_;         // pattern prefixes of 1..3 bytes
    ShortStrings tails_;         // pattern suffixes of 1..3 bytes
    ShortStrings shorts_;        // patterns of 1..3 bytes
    unsigned shortLengths_ = 0;  // bit k: some pattern is k bytes long
    ShortStrings inside_;        // strings of 1..3 bytes anywhere in a pattern, when asked for
    bool insideFiled_;
};

}  // namespace kawarin
