// The list-file reader and the encoding recogniser, decoder and encoder on arbitrary bytes:
// no crash, no read past the end, decoded text always valid UTF-8, and decode(encode(x)) == x
// wherever the encoding can express x.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "encoding.h"
#include "list_file.h"
#include "unicode.h"

using namespace kawarin;

namespace {

// Aborting makes the fuzzer keep the input as a crash, and unlike assert it also works in a build
// with NDEBUG.
void require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Strict UTF-8, written out independently of the module under test.
bool strictUtf8(const std::string& s)
{
    // The loop header has no step: `i` moves by a whole sequence, and only once that sequence has
    // passed every test.
    for (size_t i = 0; i < s.size();) {
        const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
        const unsigned lead = b(i);
        // C0 and C1 could only start overlong forms, F5 and above would pass U+10FFFF, and 80 to
        // BF are continuation bytes; as leads they all get length 0 and are refused.
        const size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                              : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > s.size())
            return false;
        // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
        // bytes. E3 81 82 starts as 3, becomes 0xC1, then 0x3042.
        char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            if ((b(i + k) & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (b(i + k) & 0x3F);
        }
        // Indexed by length, the smallest code point that needs that many bytes. E0 80 80 decodes
        // to 0, below 0x800, and is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

void checkEntries(const std::string& bytes)
{
    for (const std::string& entry : splitListEntries(bytes))
        require(entry.find_first_of(std::string("\r\n\0", 3)) == std::string::npos, "entry holds a break or NUL");
    // Without a NUL, find gives npos, the largest size_t, so the minimum is the whole size.
    const std::string_view beforeNul(bytes.data(), std::min(bytes.size(), bytes.find('\0')));
    size_t breaks = 0;
    // A CR counts only when no LF follows, so CR LF is one break, counted at its LF. "a\r\nb\rc"
    // has two breaks and, with its tail, three entries.
    for (size_t i = 0; i < beforeNul.size(); ++i)
        breaks += beforeNul[i] == '\n' || (beforeNul[i] == '\r' && (i + 1 == beforeNul.size() || beforeNul[i + 1] != '\n'));
    // Text after the last break is one more entry; a final break adds none, and neither does a
    // lone UTF-8 mark.
    const bool tail = !beforeNul.empty() && beforeNul.back() != '\n' && beforeNul.back() != '\r';
    const bool bomOnly = beforeNul == "\xEF\xBB\xBF";
    require(splitListEntries(bytes).size() == breaks + (tail && !bomOnly), "entry count differs from break count");
}

// The JIS-side and Windows-side characters that share one code in the Japanese encodings.
bool twins(char32_t a, char32_t b)
{
    static constexpr std::pair<char32_t, char32_t> pairs[] = {
        {0x301C, 0xFF5E}, {0x2016, 0x2225}, {0x2212, 0xFF0D}, {0x00A2, 0xFFE0},
        {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2}, {0x2014, 0x2015}};
    for (const auto& [jis, windows] : pairs)
        if ((a == jis && b == windows) || (a == windows && b == jis))
            return true;
    return false;
}

bool sameUpToTwins(std::string_view a, std::string_view b)
{
    // Each text has its own position because twins can differ in length: U+00A2 takes two bytes in
    // UTF-8, U+FFE0 three.
    size_t i = 0, k = 0;
    while (i < a.size() && k < b.size()) {
        const char32_t x = unicode::nextUtf8(a, i), y = unicode::nextUtf8(b, k);
        if (x != y && !twins(x, y))
            return false;
    }
    // Both must be used up, or a text that merely begins like the other would pass.
    return i == a.size() && k == b.size();
}

// Every encoding that can express `text` gives it back; the Japanese ones may fold a character
// onto its twin, and the folded text must then be a fixed point.
void checkRoundTrips(const std::string& text)
{
    for (const Encoding encoding :
         {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Cp932, Encoding::EucJp}) {
        // An empty result means the encoding cannot express the text, which is no failure; a
        // result for invalid UTF-8 is one.
        const auto encoded = encodeText(text, encoding);
        require(!encoded || strictUtf8(text), "encoded invalid UTF-8");
        if (!encoded)
            continue;
        const std::string decoded = decodeAs(*encoded, encoding);
        if (encoding != Encoding::Cp932 && encoding != Encoding::EucJp) {
            require(decoded == text, "Unicode round trip lost text");
            continue;
        }
        require(sameUpToTwins(decoded, text), "Japanese round trip changed a character");
        // Folding must not lead out of the encoding, so the second encoding has to succeed as well
        // as match.
        const auto again = encodeText(decoded, encoding);
        require(again && *again == *encoded, "decoded text encodes to other bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    checkEntries(bytes);

    const Recognition recognition = recogniseEncoding(bytes);
    require(recognition.bomSize <= bytes.size(), "byte order mark longer than the text");
    const DecodedText decoded = decodeText(bytes);
    require(strictUtf8(decoded.text), "decoded text is not UTF-8");
    require(decoded.encoding == recognition.encoding, "decodeText and recogniseEncoding disagree");
    // Each decoder also gets bytes that were not recognised as its own, and must still produce
    // valid UTF-8.
    for (const Encoding encoding :
         {Encoding::Utf8, Encoding::Utf16Le, Encoding::Utf16Be, Encoding::Cp932, Encoding::EucJp})
        require(strictUtf8(decodeAs(bytes, encoding)), "decodeAs gave invalid UTF-8");
    require(unicode::isValidUtf8(bytes) == strictUtf8(bytes), "isValidUtf8 disagrees with strict UTF-8");

    // Raw bytes that are not valid UTF-8 only test that the encoders refuse them; the decoded
    // text, already checked as valid, takes the round trips further.
    checkRoundTrips(bytes);
    checkRoundTrips(decoded.text);
    return 0;
}
