/*
 * Looks for a fixed byte string by testing two of its bytes at many starting positions at once and
 * comparing the whole needle only where both agree. The constructor picks the two offsets once
 * from how common the bytes are, and each search reuses them. A search tries a vector loop first,
 * then a scalar loop takes over from the index where the vector loop stopped. The loop width is
 * one setting shared by all searches, capped at what the processor supports.
 */
#include "pattern_search.h"

#include <immintrin.h>

#include "byte_rarity.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kawarin {
namespace {

using detail::commonness;

bool matchesAt(const char* at, std::string_view needle)
{
    return std::memcmp(at, needle.data(), needle.size()) == 0;
}

// Candidate starts in [i, i + 32) are the set bits of the mask; verify each.
size_t verifyMask(unsigned mask, const char* text, size_t i, std::string_view needle)
{
    // Bits are tried from the lowest up, so the first one that verifies is the earliest match in
    // the block. With mask 0b10100, i + 2 is compared first, then i + 4. The zero test also guards
    // __builtin_ctz, which is undefined for 0.
    while (mask != 0) {
        const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
        if (matchesAt(text + at, needle))
            return at;
        mask &= mask - 1;
    }
    return std::string_view::npos;
}

// The vector loops return a match or npos, and leave `i` where they stopped for the scalar tail.
__attribute__((target("avx2"))) size_t findAvx2(const char* text, size_t& i, size_t lastStart,
                                                   std::string_view needle, size_t offA, size_t offB)
{
    const __m256i a = _mm256_set1_epi8(needle[offA]);
    const __m256i b = _mm256_set1_epi8(needle[offB]);
    // Every start in the block must be at most lastStart, which also keeps the load at offB inside
    // the text. With 50 bytes and a 5-byte needle, lastStart is 45: the block at 0 runs, the one
    // at 32 does not, and starts 32 to 45 are left to the scalar loop.
    for (; i + 32 <= lastStart + 1; i += 32) {
        const __m256i ha = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + offA));
        const __m256i hb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + offB));
        const __m256i eq = _mm256_and_si256(_mm256_cmpeq_epi8(ha, a), _mm256_cmpeq_epi8(hb, b));
        const auto mask = static_cast<unsigned>(_mm256_movemask_epi8(eq));
        if (mask != 0) {
            if (const size_t at = verifyMask(mask, text, i, needle); at != std::string_view::npos)
                return at;
        }
    }
    return std::string_view::npos;
}

size_t findSse2(const char* text, size_t& i, size_t lastStart, std::string_view needle, size_t offA,
                size_t offB)
{
    const __m128i a = _mm_set1_epi8(needle[offA]);
    const __m128i b = _mm_set1_epi8(needle[offB]);
    for (; i + 16 <= lastStart + 1; i += 16) {
        const __m128i ha = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + offA));
        const __m128i hb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + offB));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(ha, a), _mm_cmpeq_epi8(hb, b))));
        if (mask != 0) {
            if (const size_t at = verifyMask(mask, text, i, needle); at != std::string_view::npos)
                return at;
        }
    }
    return std::string_view::npos;
}

using Kernel = PatternSearch::Kernel;

Kernel widest() { return __builtin_cpu_supports("avx2") ? Kernel::Avx2 : Kernel::Sse2; }

std::atomic<Kernel> current{widest()};

}  // namespace

// The comparison relies on the enumerators being declared from narrowest to widest.
void PatternSearch::useKernel(Kernel kernel) { current = kernel > widest() ? widest() : kernel; }

PatternSearch::Kernel PatternSearch::kernel() { return current; }

PatternSearch::PatternSearch(std::string_view needle) : PatternSearch(needle, placesIn(needle)) {}

PatternSearch::Places PatternSearch::placesIn(std::string_view needle)
{
    if (needle.size() < 2)
        return {};
    // The rarest byte (the last one when it is as rare as any), then the rarest other position;
    // scanning two rare bytes keeps false hits low. One pass keeps the two rarest places, the
    // first of each commonness.
    const auto* bytes = reinterpret_cast<const unsigned char*>(needle.data());
    // Offsets are stored in 32 bits, so only this prefix of a longer needle is considered.
    const size_t n = std::min<size_t>(needle.size(), UINT32_MAX);
    size_t rarest = 0, next = 1;
    uint32_t least = commonness(bytes[0]), nextLeast = UINT32_MAX;
    for (size_t i = 1; i < n; ++i) {
        const uint32_t c = commonness(bytes[i]);
        if (c < least) {
            next = rarest, nextLeast = least;
            rarest = i, least = c;
        } else if (c < nextLeast) {
            next = i, nextLeast = c;
        }
    }
    const bool lastAsRare = commonness(bytes[n - 1]) == least;
    const size_t best = lastAsRare ? n - 1 : rarest;
    // The two offsets always differ. For commonness 5, 3, 3 the loop ends with rarest = 1; the
    // last byte ties, so best is 2 and second is 1, giving {1, 2}.
    const size_t second = best != rarest ? rarest : next;
    return {static_cast<uint32_t>(std::min(best, second)), static_cast<uint32_t>(std::max(best, second))};
}

size_t PatternSearch::find(std::string_view haystack, size_t from) const
{
    const size_t n = needle_.size();
    // Testing `from` first keeps the subtraction from wrapping, and the length test does the same
    // for lastStart below.
    if (n == 0 || from > haystack.size() || haystack.size() - from < n)
        return std::string_view::npos;
    const char* text = haystack.data();
    if (n == 1) {
        const void* hit = std::memchr(text + from, needle_[0], haystack.size() - from);
        return hit ? static_cast<size_t>(static_cast<const char*>(hit) - text) : std::string_view::npos;
    }
    const size_t lastStart = haystack.size() - n;
    size_t i = from;
    // Read once, so a concurrent useKernel cannot change the loop in the middle of a search.
    const Kernel kernel = current.load(std::memory_order_relaxed);
    if (kernel != Kernel::Scalar) {
        const size_t hit = kernel == Kernel::Avx2 ? findAvx2(text, i, lastStart, needle_, offsetA_, offsetB_)
                                                  : findSse2(text, i, lastStart, needle_, offsetA_, offsetB_);
        if (hit != std::string_view::npos)
            return hit;
    }
    for (; i <= lastStart; ++i)
        if (text[i + offsetA_] == needle_[offsetA_] && text[i + offsetB_] == needle_[offsetB_] && matchesAt(text + i, needle_))
            return i;
    return std::string_view::npos;
}

}  // namespace kawarin
