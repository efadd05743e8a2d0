#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 and UTF-16 primitives shared by the encoding module.
namespace kawarin::unicode {

constexpr char32_t replacementCharacter = 0xFFFD;

/// Reads the character at `pos` and moves `pos` past it. An invalid sequence (overlong,
/// surrogate, beyond U+10FFFF, cut short) gives U+FFFD and skips one byte; `valid` says which.
char32_t nextUtf8(std::string_view text, size_t& pos, bool* valid = nullptr);

bool isValidUtf8(std::string_view text);

/// `text` without a UTF-8 sequence cut short at its very end: the first bytes of a character
/// whose last bytes are missing.
std::string_view withoutCutLastSequence(std::string_view text);

void appendUtf8(std::string& out, char32_t codePoint);

/// Decodes UTF-16 code units; a lone surrogate or a final odd byte becomes U+FFFD.
std::string decodeUtf16(std::string_view bytes, bool bigEndian);

/// Appends `codePoint` as UTF-16 code units.
void appendUtf16(std::string& out, char32_t codePoint, bool bigEndian);

}  // namespace kawarin::unicode
