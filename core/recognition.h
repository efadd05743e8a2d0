#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "encoding.h"

namespace kawarin {

/// One way of reading bytes as text, and how likely that reading makes them: the sum, over
/// its characters, of how often such a character occurs in Japanese and Western text (a log
/// likelihood). Only the scores of readings of the same bytes can be compared.
struct Reading {
    Encoding encoding;
    double score = 0;
    size_t firstInvalid = std::string_view::npos;  ///< the first byte that makes no character

    bool valid() const { return firstInvalid == std::string_view::npos; }
};

/// How far a reading may lie behind the best one and still be the text's true encoding. Below
/// it, a wrong guess is about a thousand times less likely than a right one.
inline constexpr double doubtMargin = 7.0;

/// The readings of bytes without a byte order mark as UTF-8, CP932 and EUC-JP, best first.
/// Reading stops early once one reading is far ahead of the others.
std::vector<Reading> weighReadings(std::string_view bytes);

/// The readings that are no more than `doubtMargin` behind the best (the best included).
std::vector<Reading> closeReadings(const std::vector<Reading>& readings);

/// How likely the reading of `bytes` in `encoding` makes them (UTF-16 too).
double weighAs(std::string_view bytes, Encoding encoding);

/// The offset of the first byte that makes no character in `encoding` (npos when none).
/// UTF-16 also fails at a lone surrogate and at an odd final byte.
size_t firstInvalidByte(std::string_view bytes, Encoding encoding);

}  // namespace kawarin
