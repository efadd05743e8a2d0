#pragma once

#include <optional>
#include <string>
#include <string_view>

// The two Japanese double-byte encodings: reading them, writing them, and judging how much a
// byte string looks like Japanese text in each.
namespace kawarin::japanese {

/// Decodes CP932 with the Windows table; bytes that make no character give U+FFFD.
std::string decodeCp932(std::string_view bytes);
/// Decodes EUC-JP (with the Windows extensions); bytes that make no character give U+FFFD.
std::string decodeEucJp(std::string_view bytes);

/// The character's bytes, or nothing when the encoding has no such character. The JIS-side
/// characters that Linux users type (U+301C, U+2016, U+2212, U+00A2, U+00A3, U+00AC, U+2014)
/// give the bytes of their Windows-side twins.
std::optional<std::string> encodeCp932(char32_t codePoint);
std::optional<std::string> encodeEucJp(char32_t codePoint);

/// One character read from a double-byte text: its code point, and how many bytes it takes.
/// Bytes that make no character are read one at a time, with `valid` false.
struct CharAt {
    char32_t codePoint;
    size_t length;
    bool valid;
};

CharAt cp932At(std::string_view text, size_t pos);
CharAt eucJpAt(std::string_view text, size_t pos);

/// How common a kanji is in Japanese text: 1 for the first level of JIS X 0208, 2 for its
/// second level, 0 for any other character.
int jisKanjiLevel(char32_t codePoint);

}  // namespace kawarin::japanese
