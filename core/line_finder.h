#pragma once

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kawarin::detail {

/// Where a line starts and where its break (or the text) begins.
struct LineBounds {
    size_t begin;
    size_t end;
};

/// Finds the line around a position of a text whose lines end in CR LF, LF or CR.
class LineFinder {
public:
    explicit LineFinder(std::string_view text) : text_(text) {}

    /// The line holding `at`, looking back no further than `floor`.
    LineBounds around(size_t at, size_t floor)
    {
        size_t begin = floor;
        if (at > floor) {
            // A CR can only be the line's start if it comes after the last LF: look only there.
            const char* base = text_.data() + floor;
            const auto* lf = static_cast<const char*>(memrchr(base, '\n', at - floor));
            const char* crFrom = lf ? lf + 1 : base;
            const auto* cr = static_cast<const char*>(memrchr(crFrom, '\r', static_cast<size_t>(text_.data() + at - crFrom)));
            if (const char* brk = cr ? cr : lf)
                begin = static_cast<size_t>(brk - text_.data()) + 1;
        }
        return {begin, nextBreak(at)};
    }

private:
    static constexpr size_t npos = std::string_view::npos;

    // The next LF is remembered, so a text without CR LF pairs is not searched to its end for
    // every line.
    size_t nextBreak(size_t at)
    {
        if (at < lfSearchedFrom_ || at > nextLf_) {
            const void* lf = std::memchr(text_.data() + at, '\n', text_.size() - at);
            nextLf_ = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text_.data()) : text_.size();
            lfSearchedFrom_ = at;
        }
        const void* cr = std::memchr(text_.data() + at, '\r', nextLf_ - at);
        return cr ? static_cast<size_t>(static_cast<const char*>(cr) - text_.data()) : nextLf_;
    }

    std::string_view text_;
    size_t lfSearchedFrom_ = npos;  // text_[lfSearchedFrom_, nextLf_) holds no LF
    size_t nextLf_ = npos;
};

}  // namespace kawarin::detail
