#include "text_sinks.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "file_io.h"
#include "vector_writer.h"

namespace kawarin::cli {
namespace {

const std::string standardOutput = "standard output";

/// A line of a chunk, without its break, and whether a break followed it.
struct Line {
    std::string_view text;
    bool hasBreak;
};

std::vector<Line> splitKeepingBreakInfo(std::string_view text)
{
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        lines.push_back({text.substr(start, end - start), end < text.size()});
        start = end + (text.substr(end, 2) == "\r\n" ? 2 : 1);
    }
    return lines;
}

std::string joined(std::span<const iovec> pieces)
{
    std::string text;
    for (const iovec& piece : pieces)
        text.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
    return text;
}

}  // namespace

void StandardOutputSink::begin(std::string_view bom) { writeAll(STDOUT_FILENO, bom, standardOutput); }

void StandardOutputSink::chunk(std::string_view, const ChunkEdits& after)
{
    writeAllPieces(STDOUT_FILENO, after.pieces(), standardOutput);
}

InPlaceSink::InPlaceSink(std::string target, std::string name, const struct stat& original, std::string backupSuffix)
    : rewrite_(std::move(target), std::move(name), original), backupSuffix_(std::move(backupSuffix))
{
}

void InPlaceSink::end(bool changed)
{
    if (changed)
        rewrite_.commit(backupSuffix_);
}

DiffSink::DiffSink(const std::string& name, std::optional<Encoding> textEncoding, Encoding terminal)
    : textEncoding_(textEncoding), terminal_(terminal),
      diff_(name, name, [](std::string_view text) { writeAll(STDOUT_FILENO, text, standardOutput); })
{
}

std::string DiffSink::forTerminal(std::string_view chunk) const
{
    std::string text = textEncoding_ && *textEncoding_ != Encoding::Utf8 ? decodeAs(chunk, *textEncoding_)
                                                                          : std::string(chunk);
    if (terminal_ != Encoding::Utf8 && textEncoding_)
        if (auto converted = encodeText(text, terminal_))
            text = std::move(*converted);
    return text;
}

void DiffSink::chunk(std::string_view before, const ChunkEdits& after)
{
    if (!after.changed()) {
        const std::string text = forTerminal(before);
        for (const Line& line : splitKeepingBreakInfo(text))
            diff_.add(line.text, line.text, !line.hasBreak);
        return;
    }
    const std::string oldText = forTerminal(before), newText = forTerminal(joined(after.pieces()));
    const std::vector<Line> oldLines = splitKeepingBreakInfo(oldText);
    const std::vector<Line> newLines = splitKeepingBreakInfo(newText);
    for (size_t i = 0; i < oldLines.size() && i < newLines.size(); ++i)
        diff_.add(oldLines[i].text, newLines[i].text, !oldLines[i].hasBreak);
}

}  // namespace kawarin::cli
