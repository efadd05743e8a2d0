#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "chunk_buffer.h"
#include "chunk_edits.h"
#include "substitution.h"

namespace kawarin::cli {

/// Works chunks of text on several threads and hands the results on in input order. Each
/// thread reads a chunk, works it, and hands on whatever is next in order, so a chunk stays on
/// one core from reading to writing and no thread waits on a separate reading thread. With one
/// working thread, a second one hands on and a third reads ahead, so that writing a chunk and
/// reading the next ones overlap working one (the reading is a tenth to a fifth of a run that
/// replaces a thousand pairs). At most slotsPerThread chunks per thread (and one more) are in
/// flight, and their buffers are reused, so memory stays bounded whatever the input size.
class ChunkPipeline {
public:
    /// Chunks in flight per thread. A thread runs ahead of one whose chunk is late (a long
    /// line, or a core taken by another program) by this many before it waits.
    static constexpr size_t slotsPerThread = 4;

    /// Records what one input chunk becomes, with the calling thread's workspace.
    using Work = std::function<void(std::string_view input, ChunkEdits& edits, Workspace&)>;
    /// Reads the next input chunk into the buffer given; false at the end. Called by one
    /// thread at a time, in input order.
    using Source = std::function<bool(ChunkBuffer&)>;
    /// Receives each input chunk with what it became, in input order, one call at a time.
    using Sink = std::function<void(std::string_view input, const ChunkEdits& edits)>;

    ChunkPipeline(const Substitution& substitution, unsigned threads, Work work);

    /// Whether, with one working thread, a second one hands on and a third reads (the default).
    /// Starting them costs more than it saves on a text of a chunk or two.
    void overlapHandingOn(bool overlap) { overlapHandingOn_ = overlap; }

    /// Runs until the source ends. The first failure in input order (of reading, working or
    /// handing on) ends the run after every earlier chunk was handed on, and is rethrown here
    /// once every thread has stopped.
    void run(const Source& source, const Sink& sink);

    /// Replacements per pair over all chunks run so far.
    std::vector<uint64_t> replacementCounts() const { return counts_; }
    /// Lines worked by each of the engine's strategies over all chunks run so far.
    const std::array<uint64_t, kStrategies>& strategyCounts() const { return strategies_; }

private:
    void addCounts(const Workspace& workspace);

    const Substitution& substitution_;
    unsigned threads_;
    bool overlapHandingOn_ = true;
    Work work_;
    std::vector<uint64_t> counts_;
    std::array<uint64_t, kStrategies> strategies_{};
};

}  // namespace kawarin::cli
