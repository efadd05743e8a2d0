#pragma once

#include <string>
#include <string_view>

#include "encoding.h"

namespace kawarin::cli {

/// Whether UTF-16 taken in pieces is valid as a whole, as a stream is read: a code unit or a
/// surrogate pair split between two pieces is judged once the next piece completes it.
class Utf16Check {
public:
    explicit Utf16Check(Encoding encoding) : encoding_(encoding) {}

    /// Takes the next piece; false once what was taken can never be valid.
    bool add(std::string_view piece);
    /// Whether all that was taken is valid UTF-16, with nothing cut short at its end.
    bool valid() const { return !failed_ && held_.empty(); }

private:
    Encoding encoding_;
    std::string held_;  // the end of the last piece: an odd byte, a high surrogate, or both
    bool failed_ = false;
};

/// Whether the UTF-16 code unit that ends at byte `end` of `text` is the ASCII character `c`.
bool isUtf16Unit(std::string_view text, size_t end, char c, bool bigEndian);

/// Where the last line break of UTF-16 text ends: after its last CR or LF code unit, searched
/// back to byte `from`; 0 when there is none. A byte 0x0A alone may be half of any character.
size_t afterLastUtf16Break(std::string_view text, size_t from, bool bigEndian);

}  // namespace kawarin::cli
