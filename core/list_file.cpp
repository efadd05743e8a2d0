#include "list_file.h"

#include <emmintrin.h>

#include <cstring>

namespace kawarin {
namespace {

// The first CR or LF in [p, end), or end. Entries are short, so a whole one usually fits in
// the first sixteen bytes looked at, where memchr would be called twice per line.
const char* findBreak(const char* p, const char* end)
{
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
        if (breaks != 0)
            return p + __builtin_ctz(breaks);
    }
    while (p < end && *p != '\n' && *p != '\r')
        ++p;
    return p;
}

}  // namespace

ListLines::ListLines(std::string_view text) : text_(text.substr(0, std::min(text.size(), text.find('\0')))) {}

bool ListLines::next(std::string_view& line)
{
    if (pos_ >= text_.size())
        return false;
    const char* const begin = text_.data() + pos_;
    const char* const brk = findBreak(begin, text_.data() + text_.size());
    line = std::string_view(begin, static_cast<size_t>(brk - begin));
    pos_ += line.size() + 1;
    if (brk != text_.data() + text_.size() && *brk == '\r' && pos_ < text_.size() && text_[pos_] == '\n')
        ++pos_;
    return true;
}

size_t listTextEnd(std::string_view bytes, size_t from)
{
    for (size_t at = from; (at = bytes.find('\0', at)) != std::string_view::npos;) {
        const size_t unit = at & ~size_t{1};
        if (unit + 1 < bytes.size() && bytes[unit] == '\0' && bytes[unit + 1] == '\0')
            return unit;
        at = unit + 2;
    }
    return std::string_view::npos;
}

// Each LF ends a line, and each CR not followed by one; a last line without a break counts too.
// Counted sixteen bytes at a time, in a byte per lane summed every 255 rounds: a list of a
// million entries is counted before it is split.
size_t countLines(std::string_view text)
{
    text = text.substr(0, std::min(text.size(), text.find('\0')));
    const char* p = text.data();
    const char* const end = p + text.size();
    const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), zero = _mm_setzero_si128();
    __m128i lanes = zero, sums = zero;
    for (size_t rounds = 0; end - p > 16; p += 16) {  // the byte after the sixteen tells a CR of a CR LF
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        const __m128i ends = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf),
                                          _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(bytes, cr)));
        lanes = _mm_sub_epi8(lanes, ends);  // each end is -1
        if (++rounds == 255) {
            sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, zero));
            lanes = zero;
            rounds = 0;
        }
    }
    sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, zero));
    auto breaks = static_cast<size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    for (; p < end; ++p)
        breaks += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
    return breaks + (!text.empty() && text.back() != '\n' && text.back() != '\r');
}

std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> entries;
    entries.reserve(countLines(text));
    ListLines lines(text);
    for (std::string_view line; lines.next(line);)
        entries.emplace_back(line);
    return entries;
}

std::vector<std::string> splitListEntries(std::string_view bytes)
{
    constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(utf8Bom))
        bytes.remove_prefix(utf8Bom.size());
    return splitLines(bytes);
}

}  // namespace kawarin
