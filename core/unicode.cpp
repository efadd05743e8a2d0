#include "unicode.h"

#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace kawarin::unicode {
namespace {

unsigned char byteAt(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

// Length of the sequence a lead byte starts, and the smallest code point it may carry.
bool sequenceShape(unsigned char lead, size_t& length, char32_t& minimum)
{
    if (lead >= 0xC2 && lead <= 0xDF) { length = 2; minimum = 0x80; return true; }
    if (lead >= 0xE0 && lead <= 0xEF) { length = 3; minimum = 0x800; return true; }
    if (lead >= 0xF0 && lead <= 0xF4) { length = 4; minimum = 0x10000; return true; }
    return false;
}

uint16_t unitAt(std::string_view bytes, size_t i, bool bigEndian)
{
    const unsigned first = byteAt(bytes, i), second = byteAt(bytes, i + 1);
    return static_cast<uint16_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
}

void appendUnit(std::string& out, unsigned unit, bool bigEndian)
{
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    out += bigEndian ? high : low;
    out += bigEndian ? low : high;
}

}  // namespace

char32_t nextUtf8(std::string_view text, size_t& pos, bool* valid)
{
    const unsigned char lead = byteAt(text, pos);
    size_t length = 1;
    char32_t minimum = 0, cp = lead;
    bool ok = lead < 0x80;
    if (!ok && sequenceShape(lead, length, minimum) && pos + length <= text.size()) {
        cp = lead & (0x7F >> length);
        ok = true;
        for (size_t k = 1; k < length && ok; ++k) {
            const unsigned char next = byteAt(text, pos + k);
            ok = (next & 0xC0) == 0x80;
            cp = cp << 6 | (next & 0x3F);
        }
        ok = ok && cp >= minimum && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
    }
    if (valid)
        *valid = ok;
    pos += ok ? length : 1;
    return ok ? cp : replacementCharacter;
}

// The validating automaton: each state is a multiple of 6, and row[byte] holds, 6 bits at each
// state, the state that byte leads to. A step is one load and a shift, whatever the byte.
namespace automaton {

constexpr unsigned kAccept = 0, kOneMore = 6, kTwoMore = 12, kThreeMore = 18;
constexpr unsigned kAfterE0 = 24, kAfterED = 30, kAfterF0 = 36, kAfterF4 = 42, kError = 48;

constexpr unsigned next(unsigned state, unsigned byte)
{
    const auto within = [byte](unsigned low, unsigned high) { return byte >= low && byte <= high; };
    switch (state) {
    case kAccept:
        if (byte < 0x80) return kAccept;
        if (within(0xC2, 0xDF)) return kOneMore;
        if (byte == 0xE0) return kAfterE0;  // no overlong form
        if (byte == 0xED) return kAfterED;  // no surrogate
        if (within(0xE1, 0xEF)) return kTwoMore;
        if (byte == 0xF0) return kAfterF0;  // no overlong form
        if (byte == 0xF4) return kAfterF4;  // nothing above U+10FFFF
        if (within(0xF1, 0xF3)) return kThreeMore;
        return kError;
    case kOneMore: return within(0x80, 0xBF) ? kAccept : kError;
    case kTwoMore: return within(0x80, 0xBF) ? kOneMore : kError;
    case kThreeMore: return within(0x80, 0xBF) ? kTwoMore : kError;
    case kAfterE0: return within(0xA0, 0xBF) ? kOneMore : kError;
    case kAfterED: return within(0x80, 0x9F) ? kOneMore : kError;
    case kAfterF0: return within(0x90, 0xBF) ? kTwoMore : kError;
    case kAfterF4: return within(0x80, 0x8F) ? kTwoMore : kError;
    default: return kError;
    }
}

constexpr std::array<uint64_t, 256> rows = [] {
    std::array<uint64_t, 256> out{};
    for (unsigned byte = 0; byte < 256; ++byte)
        for (unsigned state = kAccept; state <= kError; state += 6)
            out[byte] |= uint64_t{next(state, byte)} << state;
    return out;
}();

inline uint64_t step(uint64_t state, unsigned char byte) { return rows[byte] >> state & 63; }

}  // namespace automaton

namespace vectors {

// Every fault of UTF-8 shows in two neighbouring bytes, or as a third or fourth byte that is
// not a continuation. Each bit below is one kind of fault; three tables, looked up by the high
// and low half of the first byte and the high half of the second, give the kinds each half
// allows, and a pair is at fault where all three share a bit.
constexpr uint8_t kTooShort = 1 << 0;  // a lead, then no continuation
constexpr uint8_t kTooLong = 1 << 1;   // ASCII, then a continuation
constexpr uint8_t kOverlong3 = 1 << 2;  // E0, then 80..9F
constexpr uint8_t kTooLarge = 1 << 3;   // F4 and up, then 90..BF
constexpr uint8_t kSurrogate = 1 << 4;  // ED, then A0..BF
constexpr uint8_t kOverlong2 = 1 << 5;  // C0 or C1, then a continuation
constexpr uint8_t kLarge1000 = 1 << 6;  // F5 and up, then 80..8F; or F0, then 80..8F (overlong)
constexpr uint8_t kTwoConts = 1 << 7;   // two continuations: right only as a third or fourth byte
constexpr uint8_t kCarry = kTooShort | kTooLong | kTwoConts;  // told by the first byte's high half

__attribute__((target("avx2"))) __m256i table(const std::array<uint8_t, 16>& t)
{
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t.data())));
}

constexpr std::array<uint8_t, 16> kFirstHigh = {
    kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong, kTooLong,
    kTwoConts, kTwoConts, kTwoConts, kTwoConts,
    kTooShort | kOverlong2, kTooShort, kTooShort | kOverlong3 | kSurrogate,
    kTooShort | kTooLarge | kLarge1000};
constexpr uint8_t kAbove = kCarry | kTooLarge | kLarge1000;
constexpr std::array<uint8_t, 16> kFirstLow = {
    kCarry | kOverlong3 | kOverlong2 | kLarge1000, kCarry | kOverlong2, kCarry, kCarry,
    kCarry | kTooLarge, kAbove, kAbove, kAbove, kAbove, kAbove, kAbove, kAbove, kAbove,
    kAbove | kSurrogate, kAbove, kAbove};
constexpr uint8_t kCont = kTooLong | kOverlong2 | kTwoConts;
constexpr std::array<uint8_t, 16> kSecondHigh = {
    kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort, kTooShort,
    kCont | kOverlong3 | kLarge1000, kCont | kOverlong3 | kTooLarge, kCont | kSurrogate | kTooLarge,
    kCont | kSurrogate | kTooLarge, kTooShort, kTooShort, kTooShort, kTooShort};

// The bytes `n` places before each byte of `now`, reaching into `before`.
template <int kBack>
__attribute__((target("avx2"))) __m256i back(__m256i now, __m256i before)
{
    return _mm256_alignr_epi8(now, _mm256_permute2x128_si256(before, now, 0x21), 16 - kBack);
}

// Checks whole blocks of 32 bytes and returns how many bytes it checked, 0 at a fault. A
// character cut by the last block's end is not checked here: its bytes are left to the caller.
__attribute__((target("avx2"))) size_t checkBlocks(const unsigned char* p, size_t size)
{
    const __m256i firstHigh = table(kFirstHigh), firstLow = table(kFirstLow), secondHigh = table(kSecondHigh);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    __m256i before = _mm256_setzero_si256(), faults = _mm256_setzero_si256();
    size_t at = 0;
    for (; at + 32 <= size; at += 32) {
        const __m256i now = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + at));
        const __m256i prev1 = back<1>(now, before);
        const __m256i pair = _mm256_and_si256(
            _mm256_and_si256(_mm256_shuffle_epi8(firstHigh, _mm256_and_si256(_mm256_srli_epi16(prev1, 4), nibble)),
                             _mm256_shuffle_epi8(firstLow, _mm256_and_si256(prev1, nibble))),
            _mm256_shuffle_epi8(secondHigh, _mm256_and_si256(_mm256_srli_epi16(now, 4), nibble)));
        // A byte two after a lead of three or four bytes, or three after one of four, continues.
        const __m256i third = _mm256_subs_epu8(back<2>(now, before), _mm256_set1_epi8(char(0xE0 - 0x80)));
        const __m256i fourth = _mm256_subs_epu8(back<3>(now, before), _mm256_set1_epi8(char(0xF0 - 0x80)));
        const __m256i continues = _mm256_and_si256(_mm256_or_si256(third, fourth), _mm256_set1_epi8(char(0x80)));
        faults = _mm256_or_si256(faults, _mm256_xor_si256(continues, pair));
        before = now;
        if ((at & 1023) == 992 && !_mm256_testz_si256(faults, faults))
            return 0;
    }
    return _mm256_testz_si256(faults, faults) ? at : 0;
}

bool hasAvx2() { return __builtin_cpu_supports("avx2") != 0; }

}  // namespace vectors

// Every text a file is read as goes through here first (a main text's first megabyte, every
// list). Blocks of 32 bytes are checked by vector where the processor can (a list of Japanese
// words has hardly an ASCII byte); the rest goes sixteen ASCII bytes at once or through the
// automaton, from the start of the character the blocks' end cut.
bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    static const bool avx2 = vectors::hasAvx2();
    if (avx2 && text.size() >= 64) {
        const size_t checked = vectors::checkBlocks(p, text.size());
        if (checked == 0)
            return false;
        size_t from = checked;  // a character the blocks' end cut starts within its last three bytes
        for (size_t k = 1; k <= 3; ++k)
            if ((p[checked - k] & 0xC0) != 0x80) {
                from = checked - k;
                break;
            }
        p += from;
    }
    uint64_t state = automaton::kAccept;
    for (; end - p >= 16; p += 16) {
        uint64_t low, high;
        std::memcpy(&low, p, 8);
        std::memcpy(&high, p + 8, 8);
        if (state == automaton::kAccept && ((low | high) & 0x8080808080808080u) == 0)
            continue;
        for (size_t k = 0; k < 16; ++k)
            state = automaton::step(state, p[k]);
        if (state == automaton::kError)
            return false;
    }
    for (; p < end; ++p)
        state = automaton::step(state, *p);
    return state == automaton::kAccept;
}

std::string_view withoutCutLastSequence(std::string_view text)
{
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const unsigned char byte = byteAt(text, text.size() - back);
        if ((byte & 0xC0) == 0x80)
            continue;  // a continuation byte: its lead comes before it
        size_t length = 0;
        char32_t minimum = 0;
        return sequenceShape(byte, length, minimum) && length > back ? text.substr(0, text.size() - back) : text;
    }
    return text;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | cp >> 6);
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | cp >> 12);
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | cp >> 18);
        out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string decodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size() * 3 / 2);
    size_t i = 0;
    for (; i + 1 < bytes.size(); i += 2) {
        const char32_t unit = unitAt(bytes, i, bigEndian);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const char32_t next = i + 3 < bytes.size() ? unitAt(bytes, i + 2, bigEndian) : 0;
        if (high && next >= 0xDC00 && next <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
            i += 2;
        } else {
            appendUtf8(out, (unit >= 0xD800 && unit <= 0xDFFF) ? replacementCharacter : unit);
        }
    }
    if (i < bytes.size())
        appendUtf8(out, replacementCharacter);
    return out;
}

void appendUtf16(std::string& out, char32_t cp, bool bigEndian)
{
    if (cp < 0x10000) {
        appendUnit(out, cp, bigEndian);
        return;
    }
    appendUnit(out, 0xD800 + ((cp - 0x10000) >> 10), bigEndian);
    appendUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF), bigEndian);
}

}  // namespace kawarin::unicode
