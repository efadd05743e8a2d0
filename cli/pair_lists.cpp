#include "pair_lists.h"

#include <algorithm>
#include <cstdio>

#include "file_error.h"
#include "file_io.h"
#include "list_file.h"
#include "packed_texts.h"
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

std::string_view columnOf(std::string_view line, ListFile::Column column)
{
    if (column == ListFile::Column::Whole)
        return line;
    const size_t tab = line.find('\t');
    if (column == ListFile::Column::Search)
        return line.substr(0, tab);
    return tab == std::string_view::npos ? "" : line.substr(tab + 1);
}

/// The first `count` entries of a list's text, and how far into the text they reach.
struct Entries {
    PackedTexts texts;
    size_t reach = 0;
};

Entries entriesOf(std::string_view text, ListFile::Column column, size_t count)
{
    Entries entries;
    entries.texts.reserve(std::min(count, text.size() + 1), text.size());
    ListLines lines(text);
    for (std::string_view line; entries.texts.size() < count && lines.next(line);)
        entries.texts.push_back(columnOf(line, column));
    entries.reach = std::min(lines.position(), text.size());
    return entries;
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
    std::string decoded;
    ListLines lines(searches.splitText(searches.encodingFor(Encoding::Utf8), decoded));
    // An empty line is an empty pair, as in two lists, so that pairs keep their line numbers.
    for (auto [line, number] = std::pair(std::string_view(), size_t{1}); lines.next(line); ++number)
        if (!line.empty() && line.find('\t') == std::string_view::npos)
            throw FileError{Message::PairWithoutTab, {path, std::to_string(number)}};
    ListFile replacements = searches;
    searches.column = Column::Search;
    replacements.column = Column::Replacement;
    return {std::move(searches), std::move(replacements)};
}

std::string_view ListFile::body() const
{
    const std::string_view all = bytes;
    return all.substr(bom ? bom->bomSize : 0);
}

std::string_view ListFile::splitText(Encoding own, std::string& decoded) const
{
    if (!isUtf16(own))
        return body();
    const std::string_view text = body().substr(0, listTextEnd(body()));
    requireValidUtf16(text, own);
    decoded = decodeAs(text, own);
    return decoded;
}

// UTF-16 is decoded whole, so bad bytes anywhere in it are refused, as in a main text: an odd
// last byte would otherwise become an entry of its own. Named by the line they are on.
void ListFile::requireValidUtf16(std::string_view text, Encoding own) const
{
    const size_t bad = firstInvalidByte(text, own);
    if (bad == std::string_view::npos)
        return;
    const size_t line = countLines(decodeAs(text.substr(0, bad), own) + '.');
    throw FileError{Message::ListNotUtf16, {path, std::to_string(line), std::string(encodingName(own))}};
}

size_t ListFile::entryCount(Encoding encoding) const
{
    std::string decoded;
    return countLines(splitText(encodingFor(encoding), decoded));
}

std::vector<std::string> ListFile::entries(Encoding encoding) const
{
    const std::string text = decodeAs(body(), encodingFor(encoding));
    std::vector<std::string> out;
    ListLines lines(text);
    for (std::string_view line; lines.next(line);)
        out.emplace_back(columnOf(line, column));
    return out;
}

PackedTexts ListFile::entriesIn(Encoding encoding, std::optional<Encoding> target, size_t count,
                                const std::string& mainName) const
{
    if (!target) {
        constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
        const std::string_view all = bytes;
        return entriesOf(all.substr(all.starts_with(utf8Bom) ? utf8Bom.size() : 0), column, count).texts;
    }
    const Encoding own = encodingFor(encoding);
    // UTF-16 is decoded before it is split; the others split on their own bytes, so that a
    // bad byte is reported on its own line.
    std::string decoded;
    const std::string_view read = splitText(own, decoded);
    const Encoding from = isUtf16(own) ? Encoding::Utf8 : own;
    Entries raw = entriesOf(read, column, count);
    requireDecodable(raw.texts, read.substr(0, raw.reach), from, own);
    if (own == *target && !isUtf16(own))
        return std::move(raw.texts);  // the file's own bytes, so that even codes with twins stay as written
    return converted(raw.texts, read.substr(0, raw.reach), from, *target, mainName);
}

// Breaks and TABs are never part of a character, so text that decodes as a whole decodes
// entry by entry: only when it does not are the entries looked at one by one, for the line.
void ListFile::requireDecodable(const PackedTexts& entries, std::string_view read, Encoding from, Encoding own) const
{
    if (firstInvalidByte(read, from) == std::string_view::npos)
        return;
    for (size_t line = 0; line < entries.size(); ++line)
        if (firstInvalidByte(entries[line], from) != std::string_view::npos)
            throw FileError{Message::EntryUndecodable, {path, std::to_string(line + 1), std::string(encodingName(own))}};
}

// Converted as one text, which keeps its breaks and TABs, then split again; entry by entry only
// to name the line of a character `target` lacks.
PackedTexts ListFile::converted(const PackedTexts& entries, std::string_view read, Encoding from, Encoding target,
                                const std::string& mainName) const
{
    if (const auto whole = encodeText(decodeAs(read, from), target))
        return entriesOf(*whole, column, entries.size()).texts;
    PackedTexts out;
    for (size_t line = 0; line < entries.size(); ++line) {
        char32_t missing = 0;
        const auto encoded = encodeText(decodeAs(entries[line], from), target, &missing);
        if (!encoded)
            throw FileError{Message::EntryUnexpressible,
                            {path, std::to_string(line + 1), utf8Of(missing), codePointHex(missing),
                             std::string(encodingName(target)), mainName}};
        out.push_back(*encoded);
    }
    return out;
}

PairLists::PairLists(ListFile searches, ListFile replacements, std::optional<Encoding> forced)
    : searches_(std::move(searches)), replacements_(std::move(replacements))
{
    plainAscii_ = isAscii(searches_.body()) && isAscii(replacements_.body()) && !searches_.bom && !replacements_.bom;
    readings_ = weigh(forced);
    const Encoding best = readings_.front().encoding;
    pairCount_ = std::min(searches_.entryCount(best), replacements_.entryCount(best));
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
