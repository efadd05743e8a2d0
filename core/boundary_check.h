#pragma once
// Where characters start: one rule per charset, the one place each is written. The matcher, the
// one-pass line and the splitter all ask these rules (through the functions after them); adding
// a charset is one more rule and one more case in withRule().
//
// A rule offers, for a `Text` with size() and operator[] giving unsigned char:
//   startsAt(text, pos)        whether a character starts at pos (0 < pos < size), reading back
//                              as far as it must;
//   lengthAt(text, at)         the length of the character that starts at `at`;
//   surelyStartsAt(text, at)   whether one starts at `at` whatever the bytes before at - 1: a
//                              place where a long line can be cut;
//   mayJoinNext(byte)          whether the byte, standing alone, could join the byte after it;
//   keepsStarts(text)          whether `text`, put between two character starts, leaves them
//                              starts (a stray lead byte before it is the caller's to check).
// Invalid bytes are characters of their own.

#include <cstddef>
#include <string>
#include <string_view>

#include "charset.h"

namespace kawarin::detail {

inline bool isSjisLead(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
inline bool isSjisTrail(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
inline bool isEucByte(unsigned char b) { return b >= 0xA1 && b <= 0xFE; }

/// Every byte is a character.
struct BytesRule {
    template <class Text>
    static bool startsAt(const Text&, size_t) { return true; }
    template <class Text>
    static size_t lengthAt(const Text&, size_t) { return 1; }
    template <class Text>
    static bool surelyStartsAt(const Text&, size_t) { return true; }
    static bool mayJoinNext(unsigned char) { return false; }
    static bool keepsStarts(std::string_view) { return true; }
};

/// A character starts at every byte but a continuation byte.
struct Utf8Rule {
    static bool continues(unsigned char b) { return (b & 0xC0) == 0x80; }
    template <class Text>
    static bool startsAt(const Text& text, size_t pos) { return !continues(text[pos]); }
    template <class Text>
    static size_t lengthAt(const Text& text, size_t at)
    {
        size_t length = 1;
        while (at + length < text.size() && continues(text[at + length]))
            ++length;
        return length;
    }
    template <class Text>
    static bool surelyStartsAt(const Text& text, size_t at) { return startsAt(text, at); }
    static bool mayJoinNext(unsigned char b) { return b >= 0xC0; }
    static bool keepsStarts(std::string_view text)
    {
        return text.empty() || !continues(static_cast<unsigned char>(text[0]));
    }
};

/// A lead byte and a trail byte after it make a character. Bytes outside the lead range always
/// end a character, so only the run of lead-range bytes before a place decides: they pair up
/// from its start.
struct Cp932Rule {
    /// The run of lead-range bytes just before `pos`, counted up to `limit` + 1.
    template <class Text>
    static size_t leadRun(const Text& text, size_t pos, size_t limit)
    {
        size_t run = 0;
        while (run < pos && run <= limit && isSjisLead(text[pos - run - 1]))
            ++run;
        return run;
    }
    /// With an odd run the byte before pos is a lead at a character start, and pos is inside
    /// that character only if a trail byte follows.
    template <class Text>
    static bool startsAfterRun(const Text& text, size_t pos, size_t run)
    {
        return run % 2 == 0 || pos >= text.size() || !isSjisTrail(text[pos]);
    }
    template <class Text>
    static bool startsAt(const Text& text, size_t pos) { return startsAfterRun(text, pos, leadRun(text, pos, pos)); }
    template <class Text>
    static size_t lengthAt(const Text& text, size_t at)
    {
        return isSjisLead(text[at]) && at + 1 < text.size() && isSjisTrail(text[at + 1]) ? 2 : 1;
    }
    template <class Text>
    static bool surelyStartsAt(const Text& text, size_t at) { return !isSjisLead(text[at - 1]); }
    static bool mayJoinNext(unsigned char b) { return isSjisLead(b); }
    static bool keepsStarts(std::string_view text) { return endsWhole(text, "\x40"); }

    /// Followed by bytes that would complete any lead byte, a character must still start at
    /// the text's end.
    template <class Rule = Cp932Rule>
    static bool endsWhole(std::string_view text, const char* completing)
    {
        const std::string followed = std::string(text) + completing;
        size_t p = 0;
        while (p < text.size())
            p += Rule::lengthAt(followed, p);
        return p == text.size();
    }
};

/// Bytes below 0xA1 (and 0xFF) are never a trail byte, so each starts a character; the run of
/// 0xA1..0xFE bytes after one pairs up, after what an SS2 (8E) or SS3 (8F) prefix takes from it.
struct EucJpRule {
    template <class Text>
    static bool startsAt(const Text& text, size_t pos)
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
    template <class Text>
    static size_t lengthAt(const Text& text, size_t at)
    {
        const auto byte = [&](size_t i) -> unsigned char { return i < text.size() ? text[i] : 0; };
        const auto euc = [&](size_t i) { return i < text.size() && isEucByte(byte(i)); };
        const unsigned char b = byte(at);
        if (b == 0x8E && euc(at + 1) && byte(at + 1) <= 0xDF)
            return 2;
        if (b == 0x8F && euc(at + 1) && euc(at + 2))
            return 3;
        return euc(at) && euc(at + 1) ? 2 : 1;
    }
    template <class Text>
    static bool surelyStartsAt(const Text& text, size_t at) { return static_cast<unsigned char>(text[at - 1]) < 0x80; }
    static bool mayJoinNext(unsigned char b) { return b == 0x8E || b == 0x8F || isEucByte(b); }
    static bool keepsStarts(std::string_view text) { return Cp932Rule::endsWhole<EucJpRule>(text, "\xA1\xA1"); }
};

/// Calls `f` with the rule of `charset`.
template <class F>
decltype(auto) withRule(Charset charset, F&& f)
{
    switch (charset) {
    case Charset::Utf8: return f(Utf8Rule{});
    case Charset::Cp932: return f(Cp932Rule{});
    case Charset::EucJp: return f(EucJpRule{});
    case Charset::Bytes: break;
    }
    return f(BytesRule{});
}

/// A view of bytes as the rules read them.
struct ByteText {
    std::string_view text;
    size_t size() const { return text.size(); }
    unsigned char operator[](size_t i) const { return static_cast<unsigned char>(text[i]); }
};

template <class Text>
bool isBoundary(const Text& text, size_t pos, Charset charset)
{
    if (pos == 0 || pos >= text.size())
        return true;
    return withRule(charset, [&](auto rule) { return rule.startsAt(text, pos); });
}

template <class Text>
size_t characterLength(const Text& text, size_t at, Charset charset)
{
    return withRule(charset, [&](auto rule) { return rule.lengthAt(text, at); });
}

/// Whether a character starts at `at` whatever the bytes before it; never at a line's start.
inline bool surelyStartsAt(std::string_view line, size_t at, Charset charset)
{
    return at > 0 && withRule(charset, [&](auto rule) { return rule.surelyStartsAt(ByteText{line}, at); });
}

inline bool mayJoinNext(unsigned char byte, Charset charset)
{
    return withRule(charset, [&](auto rule) { return rule.mayJoinNext(byte); });
}

inline bool keepsCharacterStarts(std::string_view text, Charset charset)
{
    return withRule(charset, [&](auto rule) { return rule.keepsStarts(text); });
}

}  // namespace kawarin::detail
