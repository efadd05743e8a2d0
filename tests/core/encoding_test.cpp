/*
 * Checks reading text of unknown encoding into UTF-8 and writing it back, then the UTF-8 validity
 * functions. Fixture files go both ways: their bytes are recognised and decoded to a UTF-8 twin,
 * and that twin is encoded again and must give the same bytes. Tables of short byte strings then
 * pin down the edges, namely undecodable bytes, surrogates, NULs and characters the target
 * encoding lacks. Last, the fast validity check is held against a decoder that goes character by
 * character, first on fixed cases and then on seeded random texts.
 */
#include "encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "list_file.h"
#include "unicode.h"

using kawarin::Encoding;
using namespace std::string_literals;

namespace {

// Binary mode keeps line breaks and other control bytes as they are in the file, which the byte
// comparisons need. A file that can't be opened fails the test without stopping it, and the caller
// goes on with an empty string.
std::string readFixture(const std::string& name)
{
    std::ifstream in(std::string(KAWARIN_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), {}};
}

// `utf8File` names the text expected after decoding, so several encodings of the same sample share
// one such file.
struct FileCase {
    const char* file;
    Encoding encoding;
    bool bom;
    const char* utf8File;
};

// Holds no state of its own; both parameterised tests below run once for each `FileCase`.
class RecognitionTest : public testing::TestWithParam<FileCase> {};

TEST_P(RecognitionTest, RecognisesAndDecodesRealFiles)
{
    const FileCase& c = GetParam();
    const kawarin::DecodedText decoded = kawarin::decodeText(readFixture(c.file));
    EXPECT_EQ(kawarin::encodingName(decoded.encoding), kawarin::encodingName(c.encoding));
    EXPECT_EQ(decoded.hadBom, c.bom);
    // The text must come without its byte order mark: sample.utf8bom.txt is expected to decode to
    // sample.utf8.txt, which is itself listed as having none.
    EXPECT_EQ(decoded.text, readFixture(c.utf8File));
}

TEST_P(RecognitionTest, EncodingTheTextGivesTheFileBack)
{
    const FileCase& c = GetParam();
    const std::string file = readFixture(c.file);
    const kawarin::Recognition found = kawarin::recogniseEncoding(file);
    const auto encoded = kawarin::encodeText(readFixture(c.utf8File), found.encoding);
    // Must stop the test here, since the next line dereferences the result.
    ASSERT_TRUE(encoded);
    // `encodeText` writes no byte order mark, so the one found is put back in front. The encoding
    // alone can't tell whether there was one, as UTF-8 files come both ways; a `bomSize` of 0 cuts
    // the prefix to nothing.
    EXPECT_EQ(std::string(kawarin::byteOrderMark(found.encoding).substr(0, found.bomSize)) + *encoded, file);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, RecognitionTest, testing::Values(
    FileCase{"sample.utf8.txt", Encoding::Utf8, false, "sample.utf8.txt"},
    FileCase{"sample.utf8bom.txt", Encoding::Utf8, true, "sample.utf8.txt"},
    FileCase{"sample.cp932.txt", Encoding::Cp932, false, "sample.utf8.txt"},
    FileCase{"sample.eucjp.txt", Encoding::EucJp, false, "sample.utf8.txt"},
    FileCase{"sample.utf16le.txt", Encoding::Utf16Le, true, "sample.utf8.txt"},
    FileCase{"sample.utf16be.txt", Encoding::Utf16Be, true, "sample.utf8.txt"},
    // Even runs of half-width katakana are also valid EUC-JP kanji.
    FileCase{"halfwidth.cp932.txt", Encoding::Cp932, false, "halfwidth.utf8.txt"}),
    [](const testing::TestParamInfo<FileCase>& param) {
        // GoogleTest takes only letters, digits and underscores in these names, and they must be
        // unique: "sample.utf8bom.txt" loses its extension and becomes "sample_utf8bom".
        std::string name = param.param.file;
        name = name.substr(0, name.rfind('.'));
        std::replace(name.begin(), name.end(), '.', '_');
        return name;
    });

// The texts are `std::string` so that, with the `s` suffix, they can hold NULs in the middle.
struct BytesCase {
    const char* what;
    std::string bytes;
    Encoding encoding;
    std::string utf8;
};

TEST(DecodeText, EdgeCases)
{
    // U+FFFD stands for one faulty unit, whose size depends on the encoding. In the undecodable
    // CP932 case 85 40 gives one for the pair, while 81 before a space gives one and leaves the
    // space. The cut UTF-8 sequence E3 81 gives two, one per byte. In the surrogate pair 42 D8 B7
    // DF is D842 DFB7, which is U+20BB7.
    const BytesCase cases[] = {
        {"empty", "", Encoding::Utf8, ""},
        {"ASCII is UTF-8", "a\\b", Encoding::Utf8, "a\\b"},
        {"0x5C trail bytes stay inside ソ表能", "\x83\x5C\x95\x5C\x94\x5C\\", Encoding::Cp932, "ソ表能\\"},
        {"Windows table: wave dash, dash, parallel, minus", "\x81\x60\x81\x5C\x81\x61\x81\x7C",
         Encoding::Cp932, "～―∥－"},
        {"NEC and IBM extensions, user area", "\x87\x40\xED\x40\xFA\x40\xF0\x40", Encoding::Cp932,
         "①纊ⅰ\xEE\x80\x80"},
        {"undecodable CP932 bytes", "\x83\x5C\x85\x40\x81 \xFF", Encoding::Cp932, "ソ\uFFFD\uFFFD \uFFFD"},
        {"EUC-JP half-width katakana, also valid CP932 kanji", "\x8E\xB6\x8E\xC0\x8E\xB6\x8E\xC5\n", Encoding::EucJp,
         "ｶﾀｶﾅ\n"},
        // あい with one stray byte reads better than four half-width signs with it.
        {"valid in neither: the likelier reading", "\xA4\xA2\xA4\xA4\xFF", Encoding::EucJp, "あい\uFFFD"},
        {"EUC-JP three-byte code", "\xA4\xA2\xA4\xA4\x8F\xB0\xA1", Encoding::EucJp, "あい丂"},
        {"UTF-16 odd final byte", "\xFF\xFE" "a\0b"s, Encoding::Utf16Le, "a\uFFFD"},
        {"UTF-16 lone surrogate", "\xFE\xFF\xD8\x00\x00x"s, Encoding::Utf16Be, "\uFFFDx"},
        {"UTF-16 surrogate pair", "\xFF\xFE\x42\xD8\xB7\xDF", Encoding::Utf16Le, "𠮷"},
        {"judged only up to the first NUL", "ok\0\xFF"s, Encoding::Utf8, "ok\0\uFFFD"s},
        {"UTF-8 cut inside its last character", "ひら\xE3\x81", Encoding::Utf8, "ひら\uFFFD\uFFFD"},
    };
    for (const BytesCase& c : cases) {
        SCOPED_TRACE(c.what);
        const kawarin::DecodedText decoded = kawarin::decodeText(c.bytes);
        EXPECT_EQ(kawarin::encodingName(decoded.encoding), kawarin::encodingName(c.encoding));
        EXPECT_EQ(decoded.text, c.utf8);
    }
}

TEST(DecodeText, ListEndsAtTheFirstNulCharacterOfUtf16)
{
    // The units are a, CR, b, NUL, c. The zero high bytes of the ASCII letters vanish in decoding,
    // so only the real NUL character ends the list, and "c" is dropped.
    const std::string bytes = "\xFF\xFE" "a\0\r\0b\0\0\0c\0"s;
    EXPECT_EQ(kawarin::splitLines(kawarin::decodeText(bytes).text), (std::vector<std::string>{"a", "b"}));
}

struct EncodeCase {
    const char* what;
    std::string utf8;
    Encoding encoding;
    std::string bytes;
};

TEST(EncodeText, UsesTheWindowsTableAndTakesJisSideCharacters)
{
    // Encoding is not one to one: 〜 and ～ both become 81 60, which decodes to ～ only. Nor does
    // every code come back: ED 40 decodes to 纊, but 纊 is written as FA 5C.
    const EncodeCase cases[] = {
        {"JIS side to CP932", "〜‖−¢£¬—", Encoding::Cp932, "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x81\x5C"},
        {"Windows side to CP932", "～∥－￠￡￢―", Encoding::Cp932, "\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x81\x5C"},
        {"duplicates: the codes Windows writes", "≒∵Ⅰⅰ纊", Encoding::Cp932, "\x81\xE0\x81\xE6\x87\x54\xFA\x40\xFA\x5C"},
        {"0x5C trail bytes and half-width katakana", "ソ表能ｿ\\", Encoding::Cp932, "\x83\x5C\x95\x5C\x94\x5C\xBF\\"},
        {"JIS side to EUC-JP", "〜‖−—", Encoding::EucJp, "\xA1\xC1\xA1\xC2\xA1\xDD\xA1\xBD"},
        {"Windows side to EUC-JP", "～∥－―", Encoding::EucJp, "\xA1\xC1\xA1\xC2\xA1\xDD\xA1\xBD"},
        {"half-width katakana to EUC-JP", "ｿ", Encoding::EucJp, "\x8E\xBF"},
        {"UTF-16 surrogate pair", "𠮷", Encoding::Utf16Be, "\xD8\x42\xDF\xB7"},
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kawarin::encodeText(c.utf8, c.encoding), c.bytes);
    }
}

TEST(EncodeText, ReportsTheFirstCharacterThatCannotBeExpressed)
{
    // The last case fails although UTF-16 can express U+FFFD: a malformed byte in the input is
    // refused, not replaced, and is reported as U+FFFD.
    const struct {
        std::string utf8;
        Encoding encoding;
        char32_t character;
    } cases[] = {
        {"a𠮷b", Encoding::Cp932, U'𠮷'},
        {"¥", Encoding::Cp932, U'¥'},
        {"한", Encoding::EucJp, U'한'},
        {"a\xFF", Encoding::Utf16Le, U'\uFFFD'},
    };
    for (const auto& c : cases) {
        // Zero is none of the expected characters, so a call that reports nothing fails the
        // comparison.
        char32_t found = 0;
        EXPECT_FALSE(kawarin::encodeText(c.utf8, c.encoding, &found));
        EXPECT_EQ(found, c.character);
    }
}

}  // namespace

// The fast check against reading the text character by character; the cases at the edges of
// what UTF-8 allows, then random bytes weighted toward lead and continuation bytes.
TEST(Utf8Validity, AgreesWithDecodingCharacterByCharacter)
{
    using kawarin::unicode::isValidUtf8;
    // `nextUtf8` moves `pos` past what it read, and the loop ends at the first fault. Empty text
    // is valid without a call.
    const auto decodesCleanly = [](std::string_view text) {
        bool valid = true;
        for (size_t pos = 0; pos < text.size() && valid;)
            kawarin::unicode::nextUtf8(text, pos, &valid);
        return valid;
    };
    // Pairs sit on either side of a limit: F4 8F BF BF is U+10FFFF, the last code point, and F4 90
    // 80 80 would be the next. "fifteen bytes.." puts E3 at index 15, the last of the first
    // sixteen bytes, with its continuation bytes in the next sixteen.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true}, {"plain ASCII, longer than eight bytes", true}, {"日本語のテキスト", true},
        {"\xC2\x80", true}, {"\xC1\xBF", false},              // overlong two-byte
        {"\xE0\xA0\x80", true}, {"\xE0\x9F\xBF", false},      // overlong three-byte
        {"\xED\x9F\xBF", true}, {"\xED\xA0\x80", false},      // a surrogate
        {"\xF0\x90\x80\x80", true}, {"\xF0\x8F\xBF\xBF", false}, {"\xF4\x8F\xBF\xBF", true},
        {"\xF4\x90\x80\x80", false}, {"\xF5\x80\x80\x80", false}, {"\xFF", false},
        {"abcdefg\xE3\x81", false},                           // cut short at the end
        {"abcdefgh\x80", false}, {"\xE3\x81\x82\xE3\x81", false}, {"a\xE3" "a\x81", false},
        // across the sixteen bytes checked together, and a block of ASCII after a cut sequence
        {"fifteen bytes..\xE3\x81\x82sixteen ASCII...", true}, {"fifteen bytes..\xE3sixteen ASCII bytes", false}};
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
        // The slow decoder is held to the same expected values, because the random rounds below
        // take its answer as the truth.
        EXPECT_EQ(decodesCleanly(text), valid) << testing::PrintToString(text);
    }
    // With a fixed seed each run sees the same texts, so a failure can be repeated.
    std::mt19937 rng(3);
    const unsigned char bytes[] = {'a', ' ', 0x80, 0x81, 0xBF, 0xC2, 0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xA0, 0x9F};
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (size_t i = 0, n = rng() % 40; i < n; ++i)
            text += static_cast<char>(bytes[rng() % sizeof bytes]);
        ASSERT_EQ(isValidUtf8(text), decodesCleanly(text)) << testing::PrintToString(text);
    }
    // Long texts go by blocks of 32 bytes: valid characters of every length with a byte or two
    // changed anywhere, so that faults fall at every place of a block and across its ends.
    const std::vector<std::string> characters = {"a", "\xC2\x80", "\xDF\xBF", "\xE0\xA0\x80", "あ", "\xED\x9F\xBF",
                                                 "\xEF\xBF\xBF", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"};
    size_t invalid = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (size_t n = 64 + rng() % 200; text.size() < n;)
            text += characters[rng() % characters.size()];
        // A change may leave the text valid, as when a space replaces an "a", so validity is asked
        // of the decoder and not inferred from `changes`.
        for (size_t k = 0, changes = rng() % 3; k < changes; ++k)
            text[rng() % text.size()] = static_cast<char>(bytes[rng() % sizeof bytes]);
        // One round in eight loses its last one to three bytes, often inside a character. The text
        // has at least 64 bytes, so the size can't wrap below zero.
        if (rng() % 8 == 0)
            text.resize(text.size() - 1 - rng() % 3);
        const bool valid = decodesCleanly(text);
        invalid += !valid;
        ASSERT_EQ(isValidUtf8(text), valid) << testing::PrintToString(text);
    }
    // Between a quarter and three quarters of the rounds must be invalid; otherwise the texts
    // would hardly test one of the two answers.
    EXPECT_GT(invalid, 5000u);
    EXPECT_LT(invalid, 15000u);
}

// A text cut off inside its last character loses only that character's first bytes.
TEST(Utf8Validity, CutLastSequence)
{
    // Only a sequence that more bytes could still complete is removed: F0 9F 98 lacks its fourth
    // byte and goes, while F8 starts no UTF-8 character and stays. The result may therefore still
    // be invalid UTF-8.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"あ\xE3\x81", "あ"}, {"あ\xE3", "あ"}, {"a\xC3", "a"}, {"a\xF0\x9F\x98", "a"},
        {"あい", "あい"}, {"a\xC3\xA9", "a\xC3\xA9"},   // whole
        {"a\xE3\xC0", "a\xE3\xC0"},                     // the byte after the lead is no continuation
        {"a\x81\x82\x83", "a\x81\x82\x83"},           // no lead at all
        {"a\xF8\x81", "a\xF8\x81"}, {"", ""}};
    for (const auto& [text, kept] : cases)
        EXPECT_EQ(kawarin::unicode::withoutCutLastSequence(text), kept) << testing::PrintToString(text);
}

