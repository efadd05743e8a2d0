#include "unicode.h"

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

// Every text a file is read as goes through here first (a main text's first megabyte, every
// list), so ASCII is skipped eight bytes at a time and the sequences are checked in place:
// no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = p + text.size();
    const auto continues = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    while (p < end) {
        const unsigned char lead = *p;
        const ptrdiff_t left = end - p;
        uint64_t word;
        if (lead < 0x80) {
            p += left >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0) ? 8 : 1;
        } else if (lead >= 0xC2 && lead <= 0xDF && left >= 2 && continues(p[1])) {
            p += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF && left >= 3 && continues(p[1]) && continues(p[2]) &&
                   (lead != 0xE0 || p[1] >= 0xA0) && (lead != 0xED || p[1] <= 0x9F)) {
            p += 3;
        } else if (lead >= 0xF0 && lead <= 0xF4 && left >= 4 && continues(p[1]) && continues(p[2]) &&
                   continues(p[3]) && (lead != 0xF0 || p[1] >= 0x90) && (lead != 0xF4 || p[1] <= 0x8F)) {
            p += 4;
        } else {
            return false;
        }
    }
    return true;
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
