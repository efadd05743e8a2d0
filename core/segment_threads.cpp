/*
 * Spreads the segments of one long line over helper threads and the calling thread. A shared
 * counter gives out segment indices, and each worker writes its outcome into the slot of that
 * index. Only after the helpers have been joined are their counts added up and the changed
 * segments passed to the sink, in index order. A failure in any worker stops the others early and
 * is rethrown on the calling thread, before the sink has received anything.
 */
#include "segment_threads.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

namespace kawarin::detail {
namespace {

struct SegmentResult {
    std::string text;
    bool changed = false;
};

/// What the threads share: the next segment to take, the results, and the first failure.
class SegmentRun {
public:
    SegmentRun(const LineSplitter& cuts, std::string_view line)
        : cuts_(cuts), line_(line), results_(cuts.segmentCount())
    {
    }

    void work(LineSplitter& splitter)
    {
        try {
            // Each index goes to one thread, so its slot needs no lock; relaxed order is enough
            // because the join publishes the results.
            for (size_t k; (k = next_.fetch_add(1, std::memory_order_relaxed)) < results_.size();) {
                const auto [begin, end] = cuts_.segmentBounds(line_, k);
                results_[k].changed = splitter.workSegment(line_, begin, end, results_[k].text);
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr error)
    {
        // Later takes get an index past the end, so the other threads stop after their current
        // segment.
        next_.store(results_.size());
        const std::lock_guard lock(mutex_);
        if (!failure_)
            failure_ = std::move(error);
    }

    // Once every thread has stopped.
    void handOn(size_t offset, Substitution::ChangeSink& changes)
    {
        if (failure_)
            std::rethrow_exception(failure_);
        for (size_t k = 0; k < results_.size(); ++k) {
            if (!results_[k].changed)
                continue;
            const auto [begin, end] = cuts_.segmentBounds(line_, k);
            // Bounds are relative to the line: with offset 1000, segment [200, 300) becomes [1200,
            // 1300).
            changes.takeLine(offset + begin, offset + end, results_[k].text);
            std::string().swap(results_[k].text);  // handed on: its memory is the sink's or free
        }
    }

private:
    // The calling thread's splitter, read by all threads while it also works segments:
    // workSegment() must leave the cuts alone.
    const LineSplitter& cuts_;
    std::string_view line_;
    std::vector<SegmentResult> results_;
    std::atomic<size_t> next_{0};
    std::mutex mutex_;
    std::exception_ptr failure_;
};

}  // namespace

void SegmentThreads::run(const Substitution& sub, const CompiledPairs& engine, Workspace::State& ws,
                         std::string_view line, size_t offset, Substitution::ChangeSink& changes)
{
    SegmentRun run(ws.splitter, line);
    // At least one segment is required, or `wanted - 1` below would wrap. 8 threads and 3 segments
    // give two helpers.
    const size_t wanted = std::min<size_t>(std::max(ws.lineThreads, 1u), ws.splitter.segmentCount());
    std::vector<std::vector<uint64_t>> helperCounts(wanted - 1);
    {
        // Declared in an inner block: leaving it joins the helpers, so `helperCounts` is complete
        // when read.
        std::vector<std::jthread> helpers;
        try {
            while (helpers.size() + 1 < wanted)
                helpers.emplace_back([&, i = helpers.size()] {
                    // An exception leaving a thread's function would end the program; building the
                    // workspace can throw too.
                    try {
                        Workspace::State own(sub, engine);
                        run.work(own.splitter);
                        helperCounts[i] = std::move(own.counts);
                    } catch (...) {
                        run.fail(std::current_exception());
                    }
                });
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        // Finishes every remaining segment even if no helper started.
        run.work(ws.splitter);
    }
    // A helper that never started left its vector empty and adds nothing.
    for (const auto& counts : helperCounts)
        for (size_t i = 0; i < counts.size(); ++i)
            ws.counts[i] += counts[i];
    run.handOn(offset, changes);
}

}  // namespace kawarin::detail
