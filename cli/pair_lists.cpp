#include "pair_lists.h"

#include <algorithm>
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

std::optional<Recognition> byteOrderMarkOf(std::string_view bytes)
{
    const Recognition found = recogniseEncoding(bytes);
    return found.bomSize > 0 ? std::optional(found) : std::nullopt;
}

bool isUtf16(Encoding encoding) { return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be; }

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string columnOf(std::string_view line, ListFile::Column column)
{
    const size_t tab = line.find('\t');
    switch (column) {
    case ListFile::Column::Search: return std::string(line.substr(0, tab));
    case ListFile::Column::Replacement: return tab == std::string_view::npos ? "" : std::string(line.substr(tab + 1));
    default: return std::string(line);
    }
}

}  // namespace

ListFile ListFile::read(const std::string& path)
{
    ListFile list{path, readWholeFile(path), {}};
    list.bom = byteOrderMarkOf(list.bytes);
    return list;
}

std::pair<ListFile, ListFile> ListFile::readPairs(const std::string& path)
{
    ListFile searches = read(path);
    const Encoding own = searches.encodingFor(Encoding::Utf8);
    const std::vector<std::string> lines = searches.lines(own);
    for (size_t line = 0; line < lines.size(); ++line)
        if (lines[line].find('\t') == std::string::npos)
            throw FileError{Message::PairWithoutTab, {path, std::to_string(line + 1)}};
    ListFile replacements = searches;
    searches.column = Column::Search;
    replacements.column = Column::Replacement;
    return {std::move(searches), std::move(replacements)};
}

std::vector<std::string> ListFile::lines(Encoding own) const
{
    std::vector<std::string> lines = isUtf16(own) ? splitLines(decodeAs(body(), own)) : splitLines(body());
    if (column != Column::Whole)
        for (std::string& line : lines)
            line = columnOf(line, column);
    return lines;
}

std::string_view ListFile::body() const
{
    const std::string_view all = bytes;
    return all.substr(bom ? bom->bomSize : 0);
}

std::vector<std::string> ListFile::entries(Encoding encoding) const
{
    std::vector<std::string> lines = splitLines(decodeAs(body(), encodingFor(encoding)));
    for (std::string& line : lines)
        line = columnOf(line, column);
    return lines;
}

std::vector<std::string> ListFile::entriesIn(Encoding encoding, std::optional<Encoding> target, size_t count,
                                             const std::string& mainName) const
{
    const Encoding own = encodingFor(encoding);
    // UTF-16 is decoded before it is split; the others split on their own bytes, so that a
    // bad byte is reported on its own line.
    std::vector<std::string> raw = target ? lines(own) : splitListEntries(bytes);
    raw.resize(std::min(raw.size(), count));
    if (!target) {
        for (std::string& line : raw)
            line = columnOf(line, column);
        return raw;
    }
    const Encoding from = isUtf16(own) ? Encoding::Utf8 : own;
    for (size_t line = 0; line < raw.size(); ++line)
        if (firstInvalidByte(raw[line], from) != std::string_view::npos)
            throw FileError{Message::EntryUndecodable, {path, std::to_string(line + 1), std::string(encodingName(own))}};
    if (own == *target && !isUtf16(own))
        return raw;  // the file's own bytes, so that even codes with twins stay as written
    std::vector<std::string> out;
    for (size_t line = 0; line < raw.size(); ++line) {
        char32_t missing = 0;
        auto encoded = encodeText(decodeAs(raw[line], from), *target, &missing);
        if (!encoded)
            throw FileError{Message::EntryUnexpressible,
                            {path, std::to_string(line + 1), utf8Of(missing), codePointHex(missing),
                             std::string(encodingName(*target)), mainName}};
        out.push_back(std::move(*encoded));
    }
    return out;
}

PairLists::PairLists(ListFile searches, ListFile replacements, std::optional<Encoding> forced)
    : searches_(std::move(searches)), replacements_(std::move(replacements))
{
    plainAscii_ = isAscii(searches_.body()) && isAscii(replacements_.body()) && !searches_.bom && !replacements_.bom;
    readings_ = weigh(forced);
    pairCount_ = std::min(searchTexts().size(), replacementTexts().size());
}

// Both files are weighed in each encoding together: a one-kanji entry may read validly in two
// encodings, but its partner seldom does in the same wrong one.
std::vector<Reading> PairLists::weigh(std::optional<Encoding> forced) const
{
    if (forced)
        return {Reading{*forced}};
    const ListFile* files[] = {&searches_, &replacements_};
    std::vector<Reading> readings;
    for (const Encoding encoding : {Encoding::Utf8, Encoding::Cp932, Encoding::EucJp}) {
        Reading joint{encoding};
        for (const ListFile* file : files) {
            if (file->bom)
                continue;
            for (const Reading& reading : weighReadings(file->body().substr(0, file->body().find('\0'))))
                if (reading.encoding == encoding)
                    joint.score += reading.score;
        }
        readings.push_back(joint);
    }
    // A file marked UTF-8 by its byte order mark says what its partner is in too.
    for (const ListFile* file : files)
        if (file->bom && file->bom->encoding == Encoding::Utf8)
            return {Reading{Encoding::Utf8}};
    std::stable_sort(readings.begin(), readings.end(), [](const Reading& a, const Reading& b) { return a.score > b.score; });
    return readings;
}

}  // namespace kawarin::cli
