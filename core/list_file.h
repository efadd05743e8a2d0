#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kawarin {

/// Splits the bytes of a list file into its entries: CR LF, LF and CR each end an entry, a break
/// at the very end makes no extra entry, the text ends at the first NUL byte, and a UTF-8 byte
/// order mark is not part of the first entry.
std::vector<std::string> splitListEntries(std::string_view bytes);

/// The same rule on text already decoded to UTF-8 (no byte order mark expected).
std::vector<std::string> splitLines(std::string_view text);

}  // namespace kawarin
