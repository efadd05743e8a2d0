#pragma once

#include <cstddef>
#include <string_view>

namespace kawarin {

/// How matches relate to characters: `Bytes` matches anywhere; the others only accept a match
/// that begins and ends on a character boundary of that encoding.
enum class Charset { Bytes, Utf8, Cp932, EucJp };

/// True when `pos` (0..text.size()) lies between two characters of `text` in `charset`.
/// Invalid bytes count as characters of their own.
bool isCharBoundary(std::string_view text, size_t pos, Charset charset);

}  // namespace kawarin
