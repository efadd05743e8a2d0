#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "substitution.h"

namespace kawarin::cli {

/// Works chunks of text on several threads and hands the results on in input order. At most
/// two chunks per thread are in flight, so memory stays bounded whatever the input size.
class ChunkPipeline {
public:
    /// Turns one input chunk into its output, with the calling thread's workspace.
    using Work = std::function<void(const std::string& input, std::string& output, Workspace&)>;
    /// Fills the next input chunk; false at the end.
    using Source = std::function<bool(std::string&)>;
    /// Receives each input chunk with its output and whether they differ (compared on the
    /// worker thread), in input order, on the calling thread.
    using Sink = std::function<void(const std::string& input, const std::string& output, bool changed)>;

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
