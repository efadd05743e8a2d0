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

/// How much bytes read like Japanese text in one encoding: characters common in Japanese
/// (kana, punctuation, common kanji) score high, rare ones low. Only the comparison of two
/// scores means anything. Reading stops at the first bytes that make no character: the score
/// of such a text does not count.
struct Plausibility {
    long score = 0;
    bool readable = true;  ///< every byte is part of a character
};

Plausibility plausibilityCp932(std::string_view bytes);
Plausibility plausibilityEucJp(std::string_view bytes);

}  // namespace kawarin::japanese
