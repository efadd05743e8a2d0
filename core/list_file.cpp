#include "list_file.h"

#include <cstring>

namespace kawarin {

std::vector<std::string> splitLines(std::string_view text)
{
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        text = text.substr(0, nul);
    std::vector<std::string> entries;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        entries.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        entries.emplace_back(text.substr(start));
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
