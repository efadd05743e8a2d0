#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "chunk_buffer.h"
#include "chunk_edits.h"
#include "substitution.h"

namespace kawarin::cli {

/// Works chunks of text on several threads and hands the results on in input order. At most
/// two chunks per thread are in flight, and their buffers are reused, so memory stays bounded
/// whatever the input size.
class ChunkPipeline {
public:
    /// Records what one input chunk becomes, with the calling thread's workspace.
    using Work = std::function<void(std::string_view input, ChunkEdits& edits, Workspace&)>;
    /// Reads the next input chunk into the buffer given; false at the end.
    using Source = std::function<bool(ChunkBuffer&)>;
    /// Receives each input chunk with what it became, in input order, on the calling thread.
    using Sink = std::function<void(std::string_view input, const ChunkEdits& edits)>;

    ChunkPipeline(const Substitution& substitution, unsigned threads, Work work);

    /// Runs until the source ends. An exception from the work or the sink ends the run and is
    /// rethrown here, after every thread has stopped.
    void run(const Source& source, const Sink& sink);

    /// Replacements per pair over all chunks run so far.
    std::vector<uint64_t> replacementCounts() const { return counts_; }

private:
    void runInline(const Source& source, const Sink& sink);
    void runThreaded(const Source& source, const Sink& sink);
    void addCounts(const Workspace& workspace);

    const Substitution& substitution_;
    unsigned threads_;
    Work work_;
    std::vector<uint64_t> counts_;
};

}  // namespace kawarin::cli
