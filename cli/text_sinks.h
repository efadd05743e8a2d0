#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chunk_edits.h"
#include "encoding.h"
#include "file_io.h"
#include "in_place.h"
#include "unified_diff.h"

namespace kawarin::cli {

/// Where the worked text of one main text goes, chunk by chunk in input order.
class TextSink {
public:
    virtual ~TextSink() = default;
    /// The byte order mark the text started with, before any chunk.
    virtual void begin(std::string_view bom) = 0;
    /// The next chunk of input and what it became.
    virtual void chunk(std::string_view before, const ChunkEdits& after) = 0;
    /// After the last chunk; `changed` tells whether any byte differs from the input.
    virtual void end(bool changed) = 0;
};

/// Writes the new text to standard output.
class StandardOutputSink : public TextSink {
public:
    void begin(std::string_view bom) override;
    void chunk(std::string_view before, const ChunkEdits& after) override;
    void end(bool) override {}
};

/// Writes the new text over the file, safely, and only when something changed.
class InPlaceSink : public TextSink {
public:
    InPlaceSink(FilePlace place, const InputFile& original, std::string backupSuffix, CommitHooks hooks);
    void begin(std::string_view bom) override { rewrite_.write(bom); }
    void chunk(std::string_view, const ChunkEdits& after) override { rewrite_.write(after.pieces()); }
    void end(bool changed) override;

private:
    InPlaceRewrite rewrite_;
    std::string backupSuffix_;
    CommitHooks hooks_;
};

/// Prints a unified diff on standard output in the text's own bytes, lines split at LF as
/// diff(1) splits them (a CR stays in its line, a byte order mark in the first), so that
/// patch(1) makes of the file exactly what -i would. Lines go through as they come, without a
/// copy of the text: the memory is the chunk's, whatever the size of a line or a hunk.
class DiffSink : public TextSink {
public:
    /// `wholeText`: keep the text whole until the end, for a text whose replacements may move
    /// LF bytes (UTF-16); otherwise lines stream through, one for one.
    DiffSink(const std::string& name, bool wholeText);
    void begin(std::string_view bom) override;
    void chunk(std::string_view before, const ChunkEdits& after) override;
    void end(bool) override;

private:
    void addLines(std::string_view before, std::span<const iovec> after);
    void writeWholeHunk();

    std::string label_;
    bool wholeText_;
    std::string old_, new_;  // the whole text, when kept whole
    std::vector<std::string_view> newLine_;  // the pieces of one new line, reused
    UnifiedDiff diff_;
};

/// A file name as diff(1) writes it in its headers: as it is, or C-quoted when it holds a
/// space, a quote, a backslash, a control byte or a byte above 0x7F.
std::string diffLabel(std::string_view name);

}  // namespace kawarin::cli
