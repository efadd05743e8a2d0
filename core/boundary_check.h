#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "charset.h"

namespace kawarin::detail {

inline bool isSjisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isSjisTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
inline bool isEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }


/// The run of lead-range bytes just before `pos`, counted up to `limit` + 1.
template <class Text>
size_t sjisLeadRun(const Text& text, size_t pos, size_t limit)
{
    size_t run = 0;
    while (run < pos && run <= limit && isSjisLead(text[pos - run - 1]))
        ++run;
    return run;
}

/// Bytes outside the lead range always end a character, so only the run of lead-range bytes
/// before `pos` decides: they pair up from its start. With an odd run the byte before pos is a
/// lead at a character start, and pos is inside that character only if a trail byte follows.
template <class Text>
bool sjisStartsAfterRun(const Text& text, size_t pos, size_t run)
{
    return run % 2 == 0 || pos >= text.size() || !isSjisTrail(text[pos]);
}

template <class Text>
bool sjisBoundary(const Text& text, size_t pos)
{
    return sjisStartsAfterRun(text, pos, sjisLeadRun(text, pos, pos));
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

/// The length of the CP932 or EUC-JP character that starts at `at`; invalid bytes are
/// characters of their own. `Text` offers size() and operator[] giving unsigned char.
template <class Text>
size_t characterLength(const Text& text, size_t at, Charset charset)
{
    const auto byte = [&](size_t i) -> unsigned char { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    const unsigned char b = byte(at);
    if (charset == Charset::Cp932)
        return isSjisLead(b) && at + 1 < text.size() && isSjisTrail(byte(at + 1)) ? 2 : 1;
    const auto euc = [&](size_t i) { return i < text.size() && isEucByte(byte(i)); };
    if (b == 0x8E && euc(at + 1) && byte(at + 1) <= 0xDF)
        return 2;
    if (b == 0x8F && euc(at + 1) && euc(at + 2))
        return 3;
    return euc(at) && euc(at + 1) ? 2 : 1;
}

/// Whether `text`, put in a line between two character starts, leaves them starts of characters.
/// In UTF-8 it must not begin with a continuation byte. In CP932 and EUC-JP it must not end in a
/// lead byte that the next byte could complete (a stray lead byte before it is the caller's to check).
inline bool keepsCharacterStarts(std::string_view text, Charset charset)
{
    if (charset == Charset::Utf8)
        return text.empty() || (static_cast<unsigned char>(text[0]) & 0xC0) != 0x80;
    if (charset != Charset::Cp932 && charset != Charset::EucJp)
        return true;
    // Followed by bytes that would complete any lead byte, a character must still start at its end.
    const std::string followed = std::string(text) + (charset == Charset::Cp932 ? "\x40" : "\xA1\xA1");
    size_t p = 0;
    while (p < text.size())
        p += characterLength(followed, p, charset);
    return p == text.size();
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
