/*
 * Converts text between UTF-8 and two Japanese encodings, and grades kanji by their row in the
 * EUC-JP table. Reading rests on two step functions that turn the bytes at a position into one
 * Char; the whole-text decoders loop over them, and the public single-character readers repackage
 * the same result. Writing goes the other way, one code point at a time: ranges that follow
 * arithmetic are computed, the rest is searched for in sorted tables. The only state kept is the
 * kanji level array.
 */
#include "japanese_codec.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "japanese_tables.h"
#include "unicode.h"

namespace kawarin::japanese {
namespace {

/// One character read from a double-byte text; `codePoint` is 0 when the bytes make none.
struct Char {
    char32_t codePoint;
    unsigned lead;
    size_t length;

    // A zero code point is also what a real NUL byte decodes to, so a zero lead tells that case
    // from a failed read.
    bool valid() const { return codePoint != 0 || lead == 0; }
};

// Plain char may be signed, and a byte such as 0x81 would then compare as negative. There is no
// bounds check: `i` must be below the text's size.
unsigned byteAt(std::string_view text, size_t i) { return static_cast<unsigned char>(text[i]); }

bool isCp932Lead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isCp932Trail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool isEucByte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }
bool isHalfWidthKatakana(unsigned b) { return b >= 0xA1 && b <= 0xDF; }

Char nextCp932(std::string_view text, size_t pos)
{
    const unsigned lead = byteAt(text, pos);
    if (lead < 0x80)
        return {lead, lead, 1};
    if (isHalfWidthKatakana(lead))
        return {0xFF61 + (lead - 0xA1), lead, 1};
    // Only the lead is consumed on failure, so the byte after it is read again as a possible
    // character of its own.
    if (!isCp932Lead(lead) || pos + 1 >= text.size() || !isCp932Trail(byteAt(text, pos + 1)))
        return {0, lead, 1};
    const unsigned trail = byteAt(text, pos + 1);
    // The two lead ranges are joined without a gap: 0x9F gives row 30 and 0xE0 row 31. Trails
    // above 0x7F shift down by one, so 0x7E is column 62 and 0x80 column 63. Bytes 82 A0 give row
    // 1, column 95, entry 283.
    const unsigned row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    const unsigned column = trail - 0x40 - (trail > 0x7F ? 1 : 0);
    return {tables::cp932Decode[row * tables::cp932TrailCount + column], lead, 2};
}

Char nextEucJp(std::string_view text, size_t pos)
{
    const unsigned lead = byteAt(text, pos);
    const auto eucAt = [&](size_t i) { return i < text.size() && isEucByte(byteAt(text, i)); };
    if (lead < 0x80)
        return {lead, lead, 1};
    if (lead == 0x8E && pos + 1 < text.size() && isHalfWidthKatakana(byteAt(text, pos + 1)))
        return {0xFF61 + (byteAt(text, pos + 1) - 0xA1), lead, 2};
    // A sequence cut short falls through to the one-byte failure below, since 0x8F is itself no
    // EUC byte.
    if (lead == 0x8F && eucAt(pos + 1) && eucAt(pos + 2)) {
        const unsigned index = (byteAt(text, pos + 1) - 0xA1) * 94 + byteAt(text, pos + 2) - 0xA1;
        return {tables::eucJp3Decode[index], lead, 3};
    }
    if (isEucByte(lead) && eucAt(pos + 1)) {
        const unsigned index = (lead - 0xA1) * 94 + byteAt(text, pos + 1) - 0xA1;
        return {tables::eucJpDecode[index], lead, 2};
    }
    return {0, lead, 1};
}

template <typename Next>
std::string decodeWith(std::string_view bytes, Next next)
{
    std::string out;
    // Only a starting guess: a one-byte half-width katakana becomes three bytes of UTF-8, and the
    // string then grows.
    out.reserve(bytes.size() * 3 / 2);
    for (size_t pos = 0; pos < bytes.size();) {
        const Char c = next(bytes, pos);
        // A well-formed pair whose table entry is 0 gives one replacement character for both
        // bytes.
        unicode::appendUtf8(out, c.valid() ? c.codePoint : unicode::replacementCharacter);
        pos += c.length;
    }
    return out;
}

// Windows-side twin of a JIS-side character, for the characters the two tables map apart.
char32_t windowsTwin(char32_t cp)
{
    switch (cp) {
    case 0x301C: return 0xFF5E;  // wave dash
    case 0x2016: return 0x2225;  // double vertical line
    case 0x2212: return 0xFF0D;  // minus sign
    case 0x00A2: return 0xFFE0;  // cent
    case 0x00A3: return 0xFFE1;  // pound
    case 0x00AC: return 0xFFE2;  // not sign
    case 0x2014: return 0x2015;  // em dash
    default: return 0;
    }
}

std::optional<uint32_t> lookUp(const tables::CodeMapping* table, size_t size, char32_t cp)
{
    const auto* end = table + size;
    const auto* it = std::lower_bound(table, end, cp, [](const tables::CodeMapping& m, char32_t c) {
        return m.codePoint < c;
    });
    if (it != end && it->codePoint == cp)
        return it->code;
    // The twin is tried only after a direct miss, so the table's own mapping wins. No twin has a
    // twin itself, which ends the recursion after one step.
    if (const char32_t twin = windowsTwin(cp))
        return lookUp(table, size, twin);
    return std::nullopt;
}

std::string codeBytes(uint32_t code)
{
    std::string out;
    // Three-byte EUC-JP codes need this: 0x8FA2AF is written as 8F A2 AF, while 0x82A0 gives just
    // 82 A0.
    if (code > 0xFFFF)
        out += static_cast<char>(code >> 16);
    out += static_cast<char>(code >> 8 & 0xFF);
    out += static_cast<char>(code & 0xFF);
    return out;
}

// Rows of the EUC-JP table that hold each level of kanji.
constexpr unsigned firstLevelRows[] = {0xB0 - 0xA1, 0xCF - 0xA1};
constexpr unsigned secondLevelRows[] = {0xD0 - 0xA1, 0xF4 - 0xA1};
constexpr char32_t kanjiBlock = 0x4E00, kanjiBlockEnd = 0xA000;

std::array<uint8_t, kanjiBlockEnd - kanjiBlock> kanjiLevels()
{
    std::array<uint8_t, kanjiBlockEnd - kanjiBlock> levels{};
    for (unsigned row = firstLevelRows[0]; row <= secondLevelRows[1]; ++row)
        for (unsigned column = 0; column < 94; ++column) {
            const char32_t cp = tables::eucJpDecode[row * 94 + column];
            // Also drops the table's 0 entries, which would index before the array.
            if (cp >= kanjiBlock && cp < kanjiBlockEnd)
                levels[cp - kanjiBlock] = row <= firstLevelRows[1] ? 1 : 2;
        }
    return levels;
}

CharAt charAt(const Char& c) { return {c.codePoint, c.length, c.valid()}; }

}  // namespace

std::string decodeCp932(std::string_view bytes) { return decodeWith(bytes, nextCp932); }
std::string decodeEucJp(std::string_view bytes) { return decodeWith(bytes, nextEucJp); }

std::optional<std::string> encodeCp932(char32_t cp)
{
    if (cp < 0x80)
        return std::string(1, static_cast<char>(cp));
    if (cp >= 0xFF61 && cp <= 0xFF9F)
        return std::string(1, static_cast<char>(cp - 0xFF61 + 0xA1));
    if (const auto code = lookUp(tables::cp932Encode, tables::cp932EncodeSize, cp))
        return codeBytes(*code);
    return std::nullopt;
}

std::optional<std::string> encodeEucJp(char32_t cp)
{
    if (cp < 0x80)
        return std::string(1, static_cast<char>(cp));
    if (cp >= 0xFF61 && cp <= 0xFF9F)
        return std::string{'\x8E', static_cast<char>(cp - 0xFF61 + 0xA1)};
    if (const auto code = lookUp(tables::eucJpEncode, tables::eucJpEncodeSize, cp))
        return codeBytes(*code);
    return std::nullopt;
}

CharAt cp932At(std::string_view text, size_t pos) { return charAt(nextCp932(text, pos)); }
CharAt eucJpAt(std::string_view text, size_t pos) { return charAt(nextEucJp(text, pos)); }

int jisKanjiLevel(char32_t cp)
{
    // Built on the first call and reused; the language makes this initialization safe across
    // threads.
    static const auto levels = kanjiLevels();
    return cp >= kanjiBlock && cp < kanjiBlockEnd ? levels[cp - kanjiBlock] : 0;
}

}  // namespace kawarin::japanese
