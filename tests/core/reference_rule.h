#pragma once
// The substitution rule written out as plainly as it reads, pair by pair over all lines. Every
// fast path is compared against it byte for byte.

#include <string>
#include <vector>

#include "charset.h"

namespace kawarin::reference {

// Character starts found by reading the text from its beginning: the plain definition that the
// engine's backward checks must agree with. Invalid bytes are characters of their own.
inline std::vector<bool> charStarts(const std::string& t, Charset cs)
{
    std::vector<bool> start(t.size() + 1, true);
    if (cs == Charset::Bytes)
        return start;
    const auto b = [&](size_t i) { return i < t.size() ? static_cast<unsigned char>(t[i]) : 0; };
    size_t i = 0;
    while (i < t.size()) {
        size_t len = 1;
        if (cs == Charset::Utf8) {
            while (i + len < t.size() && (b(i + len) & 0xC0) == 0x80)
                ++len;
        } else if (cs == Charset::Cp932) {
            const bool lead = (b(i) >= 0x81 && b(i) <= 0x9F) || (b(i) >= 0xE0 && b(i) <= 0xFC);
            const bool trail = b(i + 1) >= 0x40 && b(i + 1) <= 0xFC && b(i + 1) != 0x7F;
            if (lead && i + 1 < t.size() && trail)
                len = 2;
        } else {
            const auto euc = [&](size_t k) { return k < t.size() && b(k) >= 0xA1 && b(k) <= 0xFE; };
            if (b(i) == 0x8E && euc(i + 1) && b(i + 1) <= 0xDF)
                len = 2;
            else if (b(i) == 0x8F && euc(i + 1) && euc(i + 2))
                len = 3;
            else if (euc(i) && euc(i + 1))
                len = 2;
        }
        for (size_t k = 1; k < len; ++k)
            start[i + k] = false;
        i += len;
    }
    return start;
}

inline size_t find(const std::string& t, const std::string& s, size_t from, Charset cs)
{
    if (s.empty() || t.empty())
        return std::string::npos;
    if (cs == Charset::Bytes)
        return t.find(s, from);
    const auto starts = charStarts(t, cs);
    for (size_t q = t.find(s, from); q != std::string::npos; q = t.find(s, q + 1))
        if (starts[q] && starts[q + s.size()])
            return q;
    return std::string::npos;
}

// One pair on one line: search from the start each time; go on while the occurrence begins
// after the previous replacement; when it lies wholly inside the text just inserted, replace
// only behind that text from then on. Returns how many replacements it made.
inline size_t applyPair(std::string& t, const std::string& s, const std::string& r, Charset cs)
{
    size_t made = 0;
    size_t last = 0;
    for (;;) {
        const size_t q = find(t, s, 0, cs);
        if (q == std::string::npos || (made > 0 && q <= last))
            return made;
        if (made > 0 && q + s.size() <= last + r.size()) {
            size_t from = last + r.size();
            for (size_t p; (p = find(t, s, from, cs)) != std::string::npos; from = p + r.size(), ++made)
                t.replace(p, s.size(), r);
            return made;
        }
        t.replace(q, s.size(), r);
        last = q;
        ++made;
    }
}

inline void substitute(std::vector<std::string>& lines, const std::vector<std::string>& search,
                       const std::vector<std::string>& replace, Charset cs = Charset::Bytes)
{
    const size_t pairs = std::min(search.size(), replace.size());
    for (size_t i = 0; i < pairs; ++i)
        for (auto& line : lines)
            applyPair(line, search[i], replace[i], cs);
}

}  // namespace kawarin::reference
