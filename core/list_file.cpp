#include "list_file.h"

#include <algorithm>
#include <cstring>

namespace kawarin {

std::vector<std::string> splitLines(std::string_view text)
{
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> entries;
    entries.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    // Line feeds found with memchr; a carriage return, rare in a list, is looked for line by line.
    for (size_t start = 0; start < text.size();) {
        const size_t lf = std::min(text.find('\n', start), text.size());
        const size_t cr = text.substr(start, lf - start).find('\r');
        if (cr == std::string_view::npos) {
            entries.emplace_back(text.substr(start, lf - start));
            start = lf + 1;
            continue;
        }
        entries.emplace_back(text.substr(start, cr));
        start += cr + 1;
        if (start < text.size() && text[start] == '\n')
            ++start;
    }
    return entries;
}

std::vector<std::string> splitListEntries(std::string_view bytes)
{
    constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
    if (bytes.starts_with(utf8Bom))
        bytes.remove_prefix(utf8Bom.size());
    return splitLines(bytes);
}

}  // namespace kawarin
