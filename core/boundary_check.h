#pragma once

#include <cstddef>

#include "charset.h"

namespace kawarin::detail {

inline bool isSjisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isSjisTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
inline bool isEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

// Bytes outside the lead range always end a character, so only the run of lead-range bytes
// before `pos` decides: they pair up from its start.
template <class Text>
bool sjisBoundary(const Text& text, size_t pos)
{
    size_t run = 0;
    while (run < pos && isSjisLead(text[pos - run - 1]))
        ++run;
    if (run % 2 == 0)
        return true;
    // The byte before pos is a lead at a character start: pos is inside that character only if
    // a trail byte follows.
    return !isSjisTrail(text[pos]);
}

// Bytes below 0xA1 (and 0xFF) are never a trail byte, so each starts a character; the run of
// 0xA1..0xFE bytes after one pairs up, after what an SS2/SS3 prefix takes from it.
template <class Text>
bool eucBoundary(const Text& text, size_t pos)
{
    size_t runStart = pos;
    while (runStart > 0 && isEucByte(text[runStart - 1]))
        --runStart;
    size_t first = runStart;  // the run's first byte that starts a character
    if (runStart > 0) {
        const unsigned char prefix = text[runStart - 1];
        const auto inRun = [&](size_t i) { return i < text.size() && isEucByte(text[i]); };
        if (prefix == 0x8E && inRun(runStart) && text[runStart] <= 0xDF)
            first = runStart + 1;
        else if (prefix == 0x8F && inRun(runStart) && inRun(runStart + 1))
            first = runStart + 2;
    }
    if (pos < first)
        return false;  // inside an SS2/SS3 character
    // A lone byte at the run's end is a character of its own.
    return (pos - first) % 2 == 0 || !isEucByte(text[pos]);
}

/// `Text` offers size() and operator[] giving unsigned char.
template <class Text>
bool isBoundary(const Text& text, size_t pos, Charset charset)
{
    if (pos == 0 || pos >= text.size())
        return true;
    switch (charset) {
    case Charset::Bytes:
        return true;
    case Charset::Utf8:
        return (text[pos] & 0xC0) != 0x80;
    case Charset::Cp932:
        return sjisBoundary(text, pos);
    case Charset::EucJp:
        return eucBoundary(text, pos);
    }
    return true;
}

}  // namespace kawarin::detail
