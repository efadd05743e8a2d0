#include "recognition.h"

#include <algorithm>
#include <cstdint>

#include "japanese_codec.h"
#include "kanji_ranks.h"
#include "unicode.h"

namespace kawarin {
namespace {

using japanese::CharAt;

CharAt utf8At(std::string_view text, size_t pos)
{
    bool valid = false;
    size_t next = pos;
    const char32_t cp = unicode::nextUtf8(text, next, &valid);
    return {cp, next - pos, valid};
}

CharAt charAt(std::string_view text, size_t pos, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return utf8At(text, pos);
    return encoding == Encoding::Cp932 ? japanese::cp932At(text, pos) : japanese::eucJpAt(text, pos);
}

// Natural logarithms of how often a character of each kind occurs in Japanese text (kana and
// punctuation often, common kanji less, symbols and Western letters seldom). A reading that
// makes more characters of the same bytes pays for each, so two half-width katakana lose to
// one common kanji.
constexpr double invalidWeight = -30;
constexpr double cutShortWeight = -15;

constexpr char32_t kanjiBlock = 0x4E00, kanjiBlockEnd = 0xA000;

std::vector<uint16_t> kanjiRanks(std::string_view byFrequency)
{
    std::vector<uint16_t> ranks(kanjiBlockEnd - kanjiBlock, 0);
    uint16_t rank = 0;
    for (size_t pos = 0; pos < byFrequency.size();)
        ranks[unicode::nextUtf8(byFrequency, pos) - kanjiBlock] = ++rank;
    return ranks;
}

// The hundred commonest kanji make half of all kanji written; beyond the few hundred seen in
// real prose, the newspapers' ranks and then the JIS level tell common from rare.
double kanjiWeight(char32_t cp)
{
    static const std::vector<uint16_t> proseRanks = kanjiRanks(japanese::kanjiByFrequency);
    static const std::vector<uint16_t> newspaperRanks = kanjiRanks(japanese::kanjiByNewspaperFrequency);
    if (const unsigned rank = proseRanks[cp - kanjiBlock]; rank > 0)
        return rank <= 100 ? -5.5 : rank <= 300 ? -7.5 : -9.5;
    if (const unsigned rank = newspaperRanks[cp - kanjiBlock]; rank > 0)
        return rank <= 500 ? -8.5 : rank <= 1000 ? -9.5 : rank <= 1500 ? -10.5 : -11;
    switch (japanese::jisKanjiLevel(cp)) {
    case 1: return -11.5;
    case 2: return -13;
    default: return -14.5;
    }
}

double symbolWeight(char32_t cp)
{
    if (cp <= 0x9F) return -20;                   // C1 controls
    if (cp <= 0xFF) return -10;                   // Western European letters and signs
    if (cp <= 0x17F) return -12;                  // Central European letters
    if (cp <= 0x24F) return -15;                  // letters of few languages
    if (cp >= 0x370 && cp <= 0x4FF) return -12;   // Greek, Cyrillic
    if (cp >= 0x2000 && cp <= 0x206F) return -9;  // dashes, quotes, ellipsis
    if (cp >= 0x2100 && cp <= 0x27BF) return -11; // arrows, maths, box drawing, circled numbers
    if (cp >= 0xE000 && cp <= 0xF8FF) return -20; // private use
    return -15;
}

double charWeight(char32_t cp)
{
    if (cp < 0x80) return cp >= 0x20 || cp == '\t' || cp == '\n' || cp == '\r' ? 0 : -12;
    if (cp >= 0x3041 && cp <= 0x309F) return -4.5;  // hiragana
    if (cp >= 0x30A0 && cp <= 0x30FF) return -5.5;  // katakana
    if (cp >= kanjiBlock && cp < kanjiBlockEnd) return kanjiWeight(cp);
    if (cp >= 0x3000 && cp <= 0x303F) return cp <= 0x3002 || (cp >= 0x3008 && cp <= 0x3011) ? -5.5 : -9;
    if (cp >= 0xFF01 && cp <= 0xFF5E) return -8;   // full-width letters and signs
    if (cp >= 0xFF61 && cp <= 0xFF9F) return -10;  // half-width katakana
    return symbolWeight(cp);
}

// A valid multi-byte UTF-8 sequence seldom arises by chance from other encodings.
constexpr double utf8SequenceBonus = 2.5;

bool isHalfWidthKatakana(char32_t cp) { return cp >= 0xFF61 && cp <= 0xFF9F; }

// Half-width katakana are rare, but where they are used they come in runs.
constexpr double halfWidthRunWeight = -5;

enum class Kind { AsciiLetter, AsciiSign, Space, Western, Kanji, Japanese, Other };

Kind kindOf(const CharAt& c)
{
    const char32_t cp = c.codePoint;
    if (!c.valid)
        return Kind::Other;
    if ((cp | 0x20) >= 'a' && (cp | 0x20) <= 'z')
        return Kind::AsciiLetter;
    if (cp == ' ' || cp == '\t')
        return Kind::Space;
    if (cp > ' ' && cp < 0x7F)
        return Kind::AsciiSign;
    if (cp >= 0xA1 && cp <= 0x24F)
        return Kind::Western;
    if (cp >= kanjiBlock && cp < kanjiBlockEnd)
        return Kind::Kanji;
    return cp >= 0x3041 && cp <= 0xFF9F ? Kind::Japanese : Kind::Other;
}

// A Western letter or sign beyond ASCII lives next to ASCII letters, digits and signs (inside a
// word, quotes, units). A Japanese character seldom stands alone between two ASCII letters, and
// a kanji seldom alone between blanks, where a table of Western text has a letter or a sign.
constexpr double westernInWordWeight = 3;
constexpr double japaneseInWordWeight = -2;
constexpr double kanjiBetweenBlanksWeight = -3;

/// One reading in progress: how far it has weighed the bytes, and what came last.
struct Weighing {
    Reading reading;
    size_t pos = 0;
    bool afterHalfWidth = false;
    Kind last = Kind::Other, beforeLast = Kind::Other;
    bool lastJoined = false;  // the Western character last weighed has had its neighbour's weight

    void add(const CharAt& c)
    {
        const bool halfWidth = c.valid && isHalfWidthKatakana(c.codePoint);
        if (!c.valid)
            reading.score += invalidWeight;
        else if (halfWidth && afterHalfWidth)
            reading.score += halfWidthRunWeight;
        else
            reading.score += charWeight(c.codePoint) + (reading.encoding == Encoding::Utf8 && c.length > 1 ? utf8SequenceBonus : 0);
        afterHalfWidth = halfWidth;
        addNeighbours(kindOf(c));
    }

    void addNeighbours(Kind kind)
    {
        const auto ascii = [](Kind k) { return k == Kind::AsciiLetter || k == Kind::AsciiSign; };
        const bool japanese = last == Kind::Kanji || last == Kind::Japanese;
        const bool joinsAfter = kind == Kind::Western && ascii(last);
        const bool joinsBefore = ascii(kind) && last == Kind::Western && !lastJoined;
        if (joinsAfter || joinsBefore)
            reading.score += westernInWordWeight;
        else if (kind == Kind::AsciiLetter && japanese && beforeLast == Kind::AsciiLetter)
            reading.score += japaneseInWordWeight;
        else if (kind == Kind::Space && last == Kind::Kanji && beforeLast == Kind::Space)
            reading.score += kanjiBetweenBlanksWeight;
        beforeLast = last;
        last = kind;
        lastJoined = joinsAfter;
    }

    // Weighs up to `end` (a character may run past it).
    void weighUpTo(std::string_view bytes, size_t end)
    {
        while (pos < end) {
            const unsigned char byte = static_cast<unsigned char>(bytes[pos]);
            const CharAt c = byte < 0x80 ? CharAt{byte, 1, true} : charAt(bytes, pos, reading.encoding);
            if (!c.valid)
                reading.firstInvalid = std::min(reading.firstInvalid, pos);
            // A UTF-8 text cut off inside its last character costs one doubtful character.
            const bool cutShort = !c.valid && reading.encoding == Encoding::Utf8 && bytes.size() - pos < 4
                && unicode::withoutCutLastSequence(bytes).size() <= pos;
            if (!cutShort)
                add(c);
            else if (unicode::withoutCutLastSequence(bytes).size() == pos)
                reading.score += cutShortWeight;
            pos += c.length;
        }
    }
};

}  // namespace

std::vector<Reading> weighReadings(std::string_view bytes)
{
    // Weighed a block at a time, so a long text stops being read once the answer is plain.
    constexpr size_t block = 4096;
    constexpr double decisiveLead = 300;
    Weighing weighings[] = {{{Encoding::Utf8}}, {{Encoding::Cp932}}, {{Encoding::EucJp}}};
    std::vector<Reading> readings;
    for (size_t end = block;; end += block) {
        readings.clear();
        for (Weighing& weighing : weighings) {
            weighing.weighUpTo(bytes, std::min(end, bytes.size()));
            readings.push_back(weighing.reading);
        }
        std::stable_sort(readings.begin(), readings.end(),
                         [](const Reading& a, const Reading& b) { return a.score > b.score; });
        if (end >= bytes.size() || readings[0].score - readings[1].score > decisiveLead)
            return readings;
    }
}

std::vector<Reading> closeReadings(const std::vector<Reading>& readings)
{
    std::vector<Reading> close;
    for (const Reading& reading : readings)
        if (reading.score >= readings.front().score - doubtMargin)
            close.push_back(reading);
    return close;
}

double weighAs(std::string_view bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        const std::string decoded = decodeAs(bytes, encoding);
        return weighAs(decoded, Encoding::Utf8);
    }
    Weighing weighing{{encoding}};
    weighing.weighUpTo(bytes, bytes.size());
    return weighing.reading.score;
}

size_t firstInvalidByte(std::string_view bytes, Encoding encoding)
{
    if (encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be) {
        const bool bigEndian = encoding == Encoding::Utf16Be;
        const auto unit = [&](size_t i) {
            const unsigned a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
            return bigEndian ? a << 8 | b : b << 8 | a;
        };
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
            const unsigned u = unit(i);
            if (u >= 0xDC00 && u <= 0xDFFF)
                return i;
            if (u >= 0xD800 && u <= 0xDBFF) {
                if (i + 3 >= bytes.size() || unit(i + 2) < 0xDC00 || unit(i + 2) > 0xDFFF)
                    return i;
                i += 2;
            }
        }
        return bytes.size() % 2 ? bytes.size() - 1 : std::string_view::npos;
    }
    if (encoding == Encoding::Utf8 && unicode::isValidUtf8(bytes))
        return std::string_view::npos;
    for (size_t pos = 0; pos < bytes.size();) {
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            continue;
        }
        const CharAt c = charAt(bytes, pos, encoding);
        if (!c.valid)
            return pos;
        pos += c.length;
    }
    return std::string_view::npos;
}

}  // namespace kawarin
