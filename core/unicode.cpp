#include "unicode.h"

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

// Every text a file is read as goes through here first (a main text's first megabyte, every
// list), so sixteen bytes of ASCII are skipped at once and the rest goes through the automaton.
bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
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
