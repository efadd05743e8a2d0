#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "line_list.h"

namespace kawarin {

class Workspace;

/// A list of (search, replacement) pairs compiled once, then applied to any number of lines.
///
/// In every line, pair i replaces its search text by its replacement, pair after pair in list
/// order: after each replacement the search starts again at the line's beginning, and the line
/// goes on only while the occurrence found begins strictly later than the previous replacement.
/// When that occurrence lies wholly inside the text just inserted, the line goes on searching
/// only behind the inserted text, replacing every occurrence there. An empty search text finds
/// nothing. A Substitution is immutable: threads share one, each with its own Workspace.

class Substitution {
public:
    Substitution(std::vector<std::string> searches, std::vector<std::string> replacements,
                 Charset charset = Charset::Bytes);
    ~Substitution();
    Substitution(Substitution&&) noexcept;
    Substitution& operator=(Substitution&&) noexcept;

    /// The number of pairs: the smaller of the two lists' lengths.
    size_t pairCount() const { return searches_.size(); }
    const std::string& search(size_t pair) const { return searches_[pair]; }
    const std::string& replacement(size_t pair) const { return replacements_[pair]; }
    Charset charset() const { return charset_; }

    /// Applies every pair to one line. Returns false and leaves `out` alone when no pair changed
    /// the line; otherwise `out` receives the new line.
    bool substituteLine(std::string_view line, std::string& out, Workspace& work) const;

    /// Applies every pair to each line of `text` (lines end in CR LF, LF or CR) and appends the
    /// result to `out`. Every byte outside a replacement is copied unchanged, breaks included.
    void substituteText(std::string_view text, std::string& out, Workspace& work) const;

    struct Engine;
    friend class Workspace;

private:
    void substituteSearched(std::string_view text, std::string& out, Workspace& work) const;
    void substituteScanned(std::string_view text, std::string& out, Workspace& work) const;

    std::vector<std::string> searches_;
    std::vector<std::string> replacements_;
    Charset charset_;
    std::unique_ptr<Engine> engine_;
};

/// Per-thread scratch space for a Substitution, reused from line to line so that the hot loop
/// does not allocate. It also counts the replacements each pair made.
class Workspace {
public:
    explicit Workspace(const Substitution& substitution);
    ~Workspace();

    /// Replacements made per pair since construction (or the last reset).
    const std::vector<uint64_t>& replacementCounts() const;
    void resetCounts();

    struct State;
    State& state() { return *state_; }

private:
    std::unique_ptr<State> state_;
};

/// Runs one complete pass: the pair count is fixed first as the smaller of the two lists'
/// counts, then every pair is applied to every main line. Lines that no pair changes are not
/// written back.
void SubstituteLines(LineList& MainLines, const LineList& SearchLines, const LineList& ReplaceLines,
                     Charset charset = Charset::Bytes);

}  // namespace kawarin
