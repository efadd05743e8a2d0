#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chunk_edits.h"
#include "encoding.h"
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
    InPlaceSink(std::string target, std::string name, const struct stat& original, std::string backupSuffix);
    void begin(std::string_view bom) override { rewrite_.write(bom); }
    void chunk(std::string_view, const ChunkEdits& after) override { rewrite_.write(after.pieces()); }
    void end(bool changed) override;

private:
    InPlaceRewrite rewrite_;
    std::string backupSuffix_;
};

/// Prints a unified diff on standard output, decoded from the text's encoding into the
/// terminal's.
class DiffSink : public TextSink {
public:
    DiffSink(const std::string& name, std::optional<Encoding> textEncoding, Encoding terminal);
    void begin(std::string_view) override {}
    void chunk(std::string_view before, const ChunkEdits& after) override;
    void end(bool) override { diff_.finish(); }

private:
    std::string forTerminal(std::string_view chunk) const;

    std::optional<Encoding> textEncoding_;
    Encoding terminal_;
    UnifiedDiff diff_;
};

}  // namespace kawarin::cli
