/*
 * Carries the worked text of one main text to standard output, over its file, or into a unified
 * diff. A sink is driven as begin, then chunk for each stretch of input, then end. The diff sink
 * pairs old and new lines for UnifiedDiff, either as chunks arrive or, when told to keep the whole
 * text, in end, where a changed number of line breaks leads to one hunk written here instead.
 */
#include "text_sinks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "file_io.h"
#include "stream_writer.h"
#include "vector_writer.h"

namespace kawarin::cli {
namespace {

const std::string standardOutput = "standard output";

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

InPlaceSink::InPlaceSink(FilePlace place, const InputFile& original, std::string backupSuffix, CommitHooks hooks)
    : rewrite_(std::move(place), original.name(), original.fd(), original.status()),
      backupSuffix_(std::move(backupSuffix)), hooks_(std::move(hooks))
{
}

void InPlaceSink::end(bool changed)
{
    if (changed)
        rewrite_.commit(backupSuffix_, hooks_);
}

std::string diffLabel(std::string_view name)
{
    const auto plain = [](unsigned char c) { return c > 0x20 && c < 0x7F && c != '"' && c != '\\'; };
    if (std::all_of(name.begin(), name.end(), plain))
        return std::string(name);
    std::string out = "\"";
    for (const unsigned char c : name) {
        // A space is not plain, so it brings on the quotes, but inside them it stands as itself.
        if (plain(c) || c == ' ') {
            out += static_cast<char>(c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t' || c == '\n') {
            out += c == '\t' ? "\\t" : "\\n";
        } else {
            // A byte is at most 377 in octal, so the escape takes four characters and a
            // terminator; 0xE3 becomes \343.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

// label_ is declared before diff_ and so is initialised first, which the copies passed to diff_
// rely on.
DiffSink::DiffSink(const std::string& name, bool wholeText)
    : label_(diffLabel(name)), wholeText_(wholeText),
      diff_(label_, label_, [](std::string_view text) { writeAll(STDOUT_FILENO, text, standardOutput); })
{
}

// The byte order mark is the start of the first line.
void DiffSink::begin(std::string_view bom)
{
    if (wholeText_) {
        old_ = bom;
        new_ = bom;
    } else if (!bom.empty()) {
        diff_.addPart(bom, UnifiedDiff::Pieces(&bom, 1));
    }
}

void DiffSink::chunk(std::string_view before, const ChunkEdits& after)
{
    if (wholeText_) {
        old_ += before;
        new_ += after.changed() ? joined(after.pieces()) : std::string(before);
        return;
    }
    // For an unchanged chunk the new side is the old bytes themselves, so the comparison in
    // UnifiedDiff finds equal addresses and need not read them.
    const iovec same{const_cast<char*>(before.data()), before.size()};
    addLines(before, after.changed() ? after.pieces() : std::span<const iovec>(&same, 1));
}

// Replacements never hold an LF byte outside UTF-16, so old and new have as many lines. A
// chunk may end inside a line (after a CR): its start is handed on as a part.
void DiffSink::addLines(std::string_view before, std::span<const iovec> after)
{
    size_t piece = 0, offset = 0;  // where the next new line starts
    const auto nextNewLine = [&] {
        newLine_.clear();
        // A line may span pieces and a piece may hold several lines, so piece and offset live on
        // between calls. With the pieces "a\nX" and "\n", the first call gives "a", the second "X"
        // and an empty view.
        for (; piece < after.size(); ++piece, offset = 0) {
            const std::string_view rest = std::string_view(static_cast<const char*>(after[piece].iov_base),
                                                           after[piece].iov_len).substr(offset);
            const size_t lineFeed = rest.find('\n');
            if (lineFeed != std::string_view::npos) {
                newLine_.push_back(rest.substr(0, lineFeed));
                offset += lineFeed + 1;
                return;
            }
            if (!rest.empty())
                newLine_.push_back(rest);
        }
    };
    size_t at = 0;
    for (size_t lineFeed; (lineFeed = before.find('\n', at)) != std::string_view::npos; at = lineFeed + 1) {
        nextNewLine();
        diff_.add(before.substr(at, lineFeed - at), newLine_, false);
    }
    // What follows the last LF stays open in diff_, to be continued by the next chunk or closed by
    // finish.
    if (at < before.size()) {
        nextNewLine();
        diff_.addPart(before.substr(at), newLine_);
    }
}

void DiffSink::end(bool changed)
{
    if (wholeText_) {
        // With equal counts the lines can be paired one for one. Otherwise diff_ is left out
        // altogether, and needs no finish, as nothing has been fed to it in this mode.
        if (changed && std::count(old_.begin(), old_.end(), '\n') != std::count(new_.begin(), new_.end(), '\n')) {
            writeWholeHunk();
            return;
        }
        const iovec all{new_.data(), new_.size()};
        addLines(old_, std::span<const iovec>(&all, 1));
    }
    diff_.finish();
}

// Lines that moved: the whole text is one hunk, every old line out and every new line in.
void DiffSink::writeWholeHunk()
{
    const auto lineCount = [](const std::string& text) {
        // A last line without LF counts as well: "a\nb" has one LF and two lines.
        return std::count(text.begin(), text.end(), '\n') + (text.empty() || text.ends_with('\n') ? 0 : 1);
    };
    StreamWriter out = StreamWriter::standardOutput();
    out.write("--- " + label_ + "\n+++ " + label_ + "\n@@ -1," + std::to_string(lineCount(old_)) + " +1,"
              + std::to_string(lineCount(new_)) + " @@\n");
    const auto add = [&](char mark, std::string_view text) {
        for (size_t at = 0; at < text.size();) {
            // Without another LF, end becomes the text's size, which marks the last line as
            // unbroken and, through end + 1, ends the loop.
            const size_t end = std::min(text.find('\n', at), text.size());
            out.write(std::string_view(&mark, 1));
            out.write(text.substr(at, end - at));
            out.write(end == text.size() ? "\n\\ No newline at end of file\n" : "\n");
            at = end + 1;
        }
    };
    add('-', old_);
    add('+', new_);
    out.finish();
}

}  // namespace kawarin::cli
