#include "utf16_check.h"

#include "recognition.h"

namespace kawarin::cli {
namespace {

// How much of `text` can be judged now: its whole units, less a high surrogate at the end,
// whose partner may come with the next piece.
size_t judgedPart(std::string_view text, bool bigEndian)
{
    size_t end = text.size() & ~size_t{1};
    if (end >= 2) {
        const auto high = static_cast<unsigned char>(text[end - (bigEndian ? 2 : 1)]);
        end -= high >= 0xD8 && high <= 0xDB ? 2 : 0;
    }
    return end;
}

}  // namespace

bool Utf16Check::add(std::string_view piece)
{
    if (failed_)
        return false;
    std::string joined;
    if (!held_.empty()) {
        joined = held_;
        joined.append(piece);
        piece = joined;
    }
    const size_t end = judgedPart(piece, encoding_ == Encoding::Utf16Be);
    failed_ = firstInvalidByte(piece.substr(0, end), encoding_) != std::string_view::npos;
    held_.assign(piece.substr(end));
    return !failed_;
}

bool isUtf16Unit(std::string_view text, size_t end, char c, bool bigEndian)
{
    const size_t low = bigEndian ? 1 : 0;
    return text[end - 1 - low] == '\0' && text[end - 2 + low] == c;
}

size_t afterLastUtf16Break(std::string_view text, size_t from, bool bigEndian)
{
    for (size_t unit = text.size() & ~size_t{1}; unit >= 2 && unit - 2 >= (from & ~size_t{1}); unit -= 2)
        if (isUtf16Unit(text, unit, '\n', bigEndian) || isUtf16Unit(text, unit, '\r', bigEndian))
            return unit;
    return 0;
}

}  // namespace kawarin::cli
