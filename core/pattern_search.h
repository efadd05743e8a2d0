#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kawarin {

/// Finds one fixed byte string fast: a vector filter on two of its rarest bytes, then a compare.
/// Plain memmem-style search spends most of its time on the first byte, which in Japanese UTF-8
/// text (0xE3 for all kana) is anything but rare.
class PatternSearch {
public:
    /// The needle is not copied (a list of a million pairs would hold each search text twice):
    /// it must outlive the search.
    explicit PatternSearch(std::string_view needle);

    /// The two places of the needle whose bytes the search filters on (first < second unless
    /// the needle is one byte long). Found once, they make a searcher again at no cost.
    struct Places {
        uint32_t first = 0;
        uint32_t second = 0;
    };
    static Places placesIn(std::string_view needle);
    PatternSearch(std::string_view needle, Places places)
        : needle_(needle), offsetA_(places.first), offsetB_(places.second)
    {
    }

    /// The first position >= `from` where the needle occurs in `haystack`, or npos.
    size_t find(std::string_view haystack, size_t from = 0) const;

    std::string_view needle() const { return needle_; }

    /// The loops a search can run on. By default the widest the processor has; tests pick each
    /// in turn to check they find the same. Picking one the processor lacks picks the widest it has.
    enum class Kernel { Scalar, Sse2, Avx2 };
    static void useKernel(Kernel kernel);
    static Kernel kernel();

private:
    std::string_view needle_;
    // 32 bits: a list of a million search texts keeps a searcher each. Both lie in the needle's
    // first 4 GiB.
    uint32_t offsetA_ = 0;  // offsetA_ < offsetB_ unless the needle is one byte long
    uint32_t offsetB_ = 0;
};

}  // namespace kawarin
