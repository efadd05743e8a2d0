#include "text_sinks.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "file_io.h"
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
        if (plain(c) || c == ' ') {
            out += static_cast<char>(c);
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t' || c == '\n') {
            out += c == '\t' ? "\\t" : "\\n";
        } else {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        }
    }
    return out + "\"";
}

DiffSink::DiffSink(const std::string& name, bool wholeText)
    : label_(diffLabel(name)), wholeText_(wholeText),
      diff_(label_, label_, [](std::string_view text) { writeAll(STDOUT_FILENO, text, standardOutput); })
{
}

void DiffSink::begin(std::string_view bom)
{
    old_ = bom;
    new_ = bom;
}

void DiffSink::chunk(std::string_view before, const ChunkEdits& after)
{
    old_ += before;
    new_ += after.changed() ? joined(after.pieces()) : std::string(before);
    if (!wholeText_)
        addCompleteLines();
}

// Replacements never hold an LF byte outside UTF-16, so old and new have as many whole lines.
void DiffSink::addCompleteLines()
{
    const size_t oldEnd = old_.rfind('\n') + 1, newEnd = new_.rfind('\n') + 1;
    size_t o = 0, n = 0;
    while (o < oldEnd && n < newEnd) {
        const size_t oldBreak = old_.find('\n', o), newBreak = new_.find('\n', n);
        diff_.add(std::string_view(old_).substr(o, oldBreak - o), std::string_view(new_).substr(n, newBreak - n), false);
        o = oldBreak + 1;
        n = newBreak + 1;
    }
    old_.erase(0, o);
    new_.erase(0, n);
}

void DiffSink::end(bool changed)
{
    if (wholeText_ && changed && std::count(old_.begin(), old_.end(), '\n') != std::count(new_.begin(), new_.end(), '\n')) {
        writeWholeHunk();
        return;
    }
    addCompleteLines();
    if (!old_.empty() || !new_.empty())
        diff_.add(old_, new_, true);
    diff_.finish();
}

// Lines that moved: the whole text is one hunk, every old line out and every new line in.
void DiffSink::writeWholeHunk()
{
    const auto lines = [](const std::string& text) {
        std::vector<std::string_view> out;
        for (size_t at = 0; at < text.size();) {
            const size_t end = std::min(text.find('\n', at), text.size());
            out.push_back(std::string_view(text).substr(at, end - at));
            at = end + 1;
        }
        return out;
    };
    const auto oldLines = lines(old_), newLines = lines(new_);
    std::string out = "--- " + label_ + "\n+++ " + label_ + "\n@@ -1," + std::to_string(oldLines.size()) + " +1,"
        + std::to_string(newLines.size()) + " @@\n";
    const auto add = [&](char mark, const std::vector<std::string_view>& all, const std::string& text) {
        for (size_t i = 0; i < all.size(); ++i) {
            out.append(1, mark).append(all[i]).append("\n");
            if (i + 1 == all.size() && !text.ends_with('\n'))
                out += "\\ No newline at end of file\n";
        }
    };
    add('-', oldLines, old_);
    add('+', newLines, new_);
    writeAll(STDOUT_FILENO, out, standardOutput);
}

}  // namespace kawarin::cli
