#include "pair_lists.h"

#include <cstdio>

#include "file_error.h"
#include "file_io.h"
#include "list_file.h"
#include "unicode.h"

namespace kawarin::cli {
namespace {

std::string codePointHex(char32_t cp)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(cp));
    return text;
}

std::string utf8Of(char32_t cp)
{
    std::string out;
    unicode::appendUtf8(out, cp);
    return out;
}

}  // namespace

ListFile ListFile::read(const std::string& path)
{
    ListFile list{path, readWholeFile(path), {}, {}};
    list.recognition = recogniseEncoding(list.bytes);
    const std::string_view body = std::string_view(list.bytes).substr(list.recognition.bomSize);
    list.entries = splitLines(decodeAs(body, list.recognition.encoding));
    return list;
}

// CP932 and EUC-JP have no U+FFFD: where a decoded entry holds one, bytes were unreadable,
// and converting it would search for something the user never wrote.
void ListFile::requireReadable(size_t line, Encoding target) const
{
    const Encoding own = recognition.encoding;
    if ((own == Encoding::Cp932 || own == Encoding::EucJp) && entries[line].find("\uFFFD") != std::string::npos)
        throw FileError{Message::EntryUndecodable, {path, std::to_string(line + 1), std::string(encodingName(own)),
                                                    std::string(encodingName(target))}};
}

std::vector<std::string> ListFile::entriesIn(std::optional<Encoding> target, size_t count,
                                             const std::string& mainName) const
{
    std::vector<std::string> out;
    if (!target) {
        out = splitListEntries(bytes);
    } else if (*target == recognition.encoding && *target != Encoding::Utf16Le && *target != Encoding::Utf16Be) {
        // Same encoding: the file's own bytes, so that even codes with twins stay as written.
        out = splitLines(std::string_view(bytes).substr(recognition.bomSize));
    } else {
        for (size_t line = 0; line < count && line < entries.size(); ++line) {
            requireReadable(line, *target);
            char32_t missing = 0;
            auto encoded = encodeText(entries[line], *target, &missing);
            if (!encoded)
                throw FileError{Message::EntryUnexpressible,
                                {path, std::to_string(line + 1), utf8Of(missing), codePointHex(missing),
                                 std::string(encodingName(*target)), mainName}};
            out.push_back(std::move(*encoded));
        }
    }
    out.resize(std::min(out.size(), count));
    return out;
}

}  // namespace kawarin::cli
