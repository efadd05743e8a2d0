#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kawarin {

/// Walks the lines of a list's text: CR LF, LF and CR each end a line, a break at the very end
/// makes no extra line, and the text ends at its first NUL byte. Lines are views into the text.
class ListLines {
public:
    explicit ListLines(std::string_view text);

    /// The next line, without its break; false when none is left.
    bool next(std::string_view& line);
    /// Where the next line starts.
    size_t position() const { return pos_; }

private:
    std::string_view text_;
    size_t pos_ = 0;
};

/// Where the text of a list file's bytes surely ends, whatever their encoding: at the first
/// two zero bytes at an even offset from `from` (which is even), or npos. In UTF-16 that is a
/// NUL; in any other encoding the text ended no later, at the first zero byte.
size_t listTextEnd(std::string_view bytes, size_t from = 0);

/// How many lines ListLines finds in `text`.
size_t countLines(std::string_view text);

/// Splits the bytes of a list file into its entries by the rule of ListLines; a UTF-8 byte
/// order mark is not part of the first entry.
std::vector<std::string> splitListEntries(std::string_view bytes);

/// The same rule on text already decoded to UTF-8 (no byte order mark expected).
std::vector<std::string> splitLines(std::string_view text);

}  // namespace kawarin
