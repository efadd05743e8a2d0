#pragma once

#include <string_view>

#include "line_worker.h"

namespace kawarin::detail {

/// Works a long line cut in segments (LineSplitter::findSegmentCuts() found the cuts, in the
/// given workspace's splitter) on up to the workspace's line threads, this one included: the
/// segments are independent, so each thread takes the next one left, with a workspace of its
/// own. Hands each changed segment on as text[offset + begin, offset + end), in order, and adds
/// every thread's counts to the workspace's. A thread the system cannot give is done without.
class SegmentThreads {
public:
    static void run(const Substitution& sub, const CompiledPairs& engine, Workspace::State& ws, std::string_view line,
                    size_t offset, Substitution::ChangeSink& changes);
};

}  // namespace kawarin::detail
