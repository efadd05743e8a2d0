#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "engine_limits.h"
#include "line_list.h"
#include "packed_texts.h"

namespace kawarin {

class Workspace;
namespace detail {
class LineWorker;
class SegmentThreads;
struct CompiledPairs;
}

/// The ways a line can be worked; a Workspace counts the lines each one worked.
enum class Strategy : uint8_t {
    Pairs,     ///< pair after pair, each searching where its text was found or may have been made
    OnePass,   ///< every occurrence replaced in one pass: no replacement can disturb the others
    Pieces,    ///< a long line cut where nothing occurs, each piece worked pair after pair
    Segments,  ///< a long line too dense to keep its hits, worked in one pass a segment at a time
    Dense,     ///< the same line of other pairs: pair after pair, each scanning as it goes
};
constexpr size_t kStrategies = 5;

/// The strategy's name as `--stats` shows it.
const char* strategyName(Strategy strategy);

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
    Substitution(const std::vector<std::string>& searches, const std::vector<std::string>& replacements,
                 Charset charset = Charset::Bytes, const Limits& limits = {});
    /// The same from lists packed as read from files: no string per entry.
    Substitution(PackedTexts searches, PackedTexts replacements, Charset charset = Charset::Bytes,
                 const Limits& limits = {});
    ~Substitution();
    Substitution(Substitution&&) noexcept;
    Substitution& operator=(Substitution&&) noexcept;

    /// The number of pairs: the smaller of the two lists' lengths.
    size_t pairCount() const { return searches_.size(); }
    std::string_view search(size_t pair) const { return searches_[pair]; }
    std::string_view replacement(size_t pair) const { return replacements_[pair]; }
    Charset charset() const { return charset_; }

    /// Applies every pair to one line. Returns false and leaves `out` alone when no pair changed
    /// the line; otherwise `out` receives the new line.
    bool substituteLine(std::string_view line, std::string& out, Workspace& work) const;

    /// Applies every pair to each line of `text` (lines end in CR LF, LF or CR) and appends the
    /// result to `out`. Every byte outside a replacement is copied unchanged, breaks included.
    void substituteText(std::string_view text, std::string& out, Workspace& work) const;

    /// Receives the lines of a text that pairs changed, in text order.
    class ChangeSink {
    public:
        virtual ~ChangeSink() = default;
        /// text[begin, end), a line without its break, becomes `line` (valid during the call).
        /// A long line may come as several calls, each for a part of it, in text order.
        virtual void lineChanged(size_t begin, size_t end, std::string_view line) = 0;
        /// The same, with the line's memory offered: a sink that keeps a long line may take it
        /// (swap it out, leaving any string) rather than copy it. The engine calls this one.
        virtual void takeLine(size_t begin, size_t end, std::string& line)
        {
            lineChanged(begin, end, std::string_view(line));
        }
    };

    /// The same pass, telling only what changed: a caller that writes the text out can write the
    /// unchanged stretches straight from `text`, without copying them.
    void substituteText(std::string_view text, ChangeSink& changes, Workspace& work) const;

    /// Where a text may take a long line in parts, the place where the first part of `part`
    /// (the start of a line, or of its rest after such a place, with no break in it) may end:
    /// worked as lines of their own, that part and the rest of the line give what the whole
    /// line gives. Found in the last few KiB of `part`, and only when no pair makes or moves
    /// an occurrence; 0 where there is none.
    size_t partEnd(std::string_view part, Workspace& work) const;

private:
    friend class Workspace;

    void substituteSearched(std::string_view text, ChangeSink& changes, Workspace& work) const;
    void substituteScanned(std::string_view text, ChangeSink& changes, Workspace& work) const;
    void substituteByLine(std::string_view block, size_t scan, ChangeSink& changes, Workspace& work) const;

    PackedTexts searches_;
    PackedTexts replacements_;
    Charset charset_;
    std::unique_ptr<detail::CompiledPairs> engine_;  // what compiling them derived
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

    /// Lines worked per strategy since construction, indexed by Strategy.
    const std::array<uint64_t, kStrategies>& strategyCounts() const;

    /// Lets a long line be worked on up to `threads` threads, this one included (1 by default).
    void setLineThreads(unsigned threads);

private:
    struct State;  // the line worker's scratch (line_worker.h)
    friend class Substitution;
    friend class detail::LineWorker;
    friend class detail::SegmentThreads;
    State& state() { return *state_; }

    std::unique_ptr<State> state_;
};

/// Runs one complete pass: the pair count is fixed first as the smaller of the two lists'
/// counts, then every pair is applied to every main line. Lines that no pair changes are not
/// written back.
void SubstituteLines(LineList& MainLines, const LineList& SearchLines, const LineList& ReplaceLines,
                     Charset charset = Charset::Bytes);

}  // namespace kawarin
