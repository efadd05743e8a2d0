#include "chunk_pipeline.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace kawarin::cli {
namespace {

/// One chunk on its way through the pipeline.
struct Slot {
    ChunkBuffer input;
    ChunkEdits edits;
    bool done = false;
    std::exception_ptr error;
};

void workOn(const ChunkPipeline::Work& work, ChunkBuffer& input, ChunkEdits& edits, Workspace& workspace)
{
    edits.begin(input.view());
    work(input.view(), edits, workspace);
    edits.end();
}

/// The worker threads and the queue they take chunks from. Stops and joins them on
/// destruction, so that an exception on the reading thread never leaves a thread running.
class Workers {
public:
    Workers(const Substitution& substitution, unsigned count, const ChunkPipeline::Work& work)
        : work_(work)
    {
        for (unsigned i = 0; i < count; ++i)
            workspaces_.push_back(std::make_unique<Workspace>(substitution));
        for (unsigned i = 0; i < count; ++i)
            threads_.emplace_back([this, i] { loop(*workspaces_[i]); });
    }

    ~Workers()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        queued_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    void submit(const std::shared_ptr<Slot>& slot)
    {
        {
            const std::lock_guard lock(mutex_);
            pending_.push_back(slot);
        }
        queued_.notify_one();
    }

    void waitFor(const Slot& slot)
    {
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return slot.done; });
    }

    const std::vector<std::unique_ptr<Workspace>>& workspaces() const { return workspaces_; }

private:
    void loop(Workspace& workspace)
    {
        for (;;) {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
            if (stopping_)
                return;
            const std::shared_ptr<Slot> slot = pending_.front();
            pending_.pop_front();
            lock.unlock();
            try {
                workOn(work_, slot->input, slot->edits, workspace);
            } catch (...) {
                slot->error = std::current_exception();
            }
            lock.lock();
            slot->done = true;
            finished_.notify_all();
        }
    }

    const ChunkPipeline::Work& work_;
    std::vector<std::unique_ptr<Workspace>> workspaces_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable queued_;
    std::condition_variable finished_;
    std::deque<std::shared_ptr<Slot>> pending_;
    bool stopping_ = false;
};

}  // namespace

ChunkPipeline::ChunkPipeline(const Substitution& substitution, unsigned threads, Work work)
    : substitution_(substitution), threads_(threads), work_(std::move(work)),
      counts_(substitution.pairCount(), 0)
{
}

void ChunkPipeline::run(const Source& source, const Sink& sink)
{
    if (threads_ <= 1)
        runInline(source, sink);
    else
        runThreaded(source, sink);
}

void ChunkPipeline::runInline(const Source& source, const Sink& sink)
{
    Workspace workspace(substitution_);
    ChunkBuffer input;
    ChunkEdits edits;
    while (source(input)) {
        workOn(work_, input, edits, workspace);
        sink(input.view(), edits);
    }
    addCounts(workspace);
}

void ChunkPipeline::runThreaded(const Source& source, const Sink& sink)
{
    Workers workers(substitution_, threads_, work_);
    std::deque<std::shared_ptr<Slot>> inFlight;
    std::vector<std::shared_ptr<Slot>> spare;  // reused: fresh memory is slow to touch the first time
    const auto handOnFirst = [&] {
        const std::shared_ptr<Slot> slot = inFlight.front();
        inFlight.pop_front();
        workers.waitFor(*slot);
        if (slot->error)
            std::rethrow_exception(slot->error);
        sink(slot->input.view(), slot->edits);
        slot->done = false;
        spare.push_back(slot);
    };
    const auto nextSlot = [&] {
        if (spare.empty())
            return std::make_shared<Slot>();
        auto slot = spare.back();
        spare.pop_back();
        return slot;
    };
    for (auto slot = nextSlot(); source(slot->input); slot = nextSlot()) {
        workers.submit(slot);
        inFlight.push_back(slot);
        if (inFlight.size() >= 2 * size_t{threads_})
            handOnFirst();
    }
    while (!inFlight.empty())
        handOnFirst();
    for (const auto& workspace : workers.workspaces())
        addCounts(*workspace);
}

void ChunkPipeline::addCounts(const Workspace& workspace)
{
    const std::vector<uint64_t>& counts = workspace.replacementCounts();
    for (size_t i = 0; i < counts.size() && i < counts_.size(); ++i)
        counts_[i] += counts[i];
}

}  // namespace kawarin::cli
