#include "chunk_pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "thread_start.h"

namespace kawarin::cli {
namespace {

/// One chunk on its way through the pipeline. Slots sit side by side and threads write to
/// them all the time: each on cache lines of its own.
struct alignas(128) Slot {
    ChunkBuffer input;
    ChunkEdits edits;
    uint64_t sequence = 0;
    std::exception_ptr error;  // reading or working it failed
};

/// One run over a text, shared by its threads: the slots free for reading, the chunks worked
/// but not handed on yet, and whose turn it is.
class Run {
public:
    Run(const ChunkPipeline::Source& source, const ChunkPipeline::Sink& sink, const ChunkPipeline::Work& work,
        size_t slots)
        : source_(source), sink_(sink), work_(work), slots_(slots)
    {
        for (Slot& slot : slots_)
            free_.push_back(&slot);
    }

    /// What every working thread does until the text ends or the run fails: reads a chunk and
    /// works it, or works the chunks a reading thread has read.
    void workLoop(Workspace& workspace)
    {
        while (Slot* slot = readAhead_ ? takeReadSlot() : takeFreeSlot()) {
            if (!readAhead_ && !readInto(*slot)) {
                release(slot);
                return;
            }
            if (!slot->error)
                workOn(*slot, workspace);
            finish(slot);
        }
    }

    /// Chunks are read by a thread of their own (see readLoop()). Set before any working
    /// thread starts.
    void readAhead(bool ahead) { readAhead_ = ahead; }

    /// What the reading thread does: reads into every free slot, in order, until the text ends
    /// or the run fails.
    void readLoop()
    {
        while (Slot* slot = takeFreeSlot()) {
            const bool read = readInto(*slot);
            {
                const std::lock_guard lock(mutex_);
                if (read)
                    ready_.push_back(slot);
                else
                    free_.push_back(slot);
                readsEnded_ = !read;
            }
            readied_.notify_one();
            if (!read)
                return;
        }
    }

    /// Ends the run for a failure outside any chunk (a thread that could not start).
    void abandon(std::exception_ptr error)
    {
        const std::lock_guard lock(mutex_);
        if (!failure_)
            fail(std::move(error));
    }

    /// Chunks are handed on by a thread of their own (see handOnLoop()). Set before any
    /// working thread starts; each is counted by workerComing() and workerLeft().
    void handOnSeparately(bool separately)
    {
        const std::lock_guard lock(mutex_);
        handOnThread_ = separately;
    }

    void workerComing()
    {
        const std::lock_guard lock(mutex_);
        ++workers_;
    }

    /// What the hand-on thread does: hands on chunks as their turn comes, while the working
    /// threads read and work the next ones, until they have all left.
    void handOnLoop()
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            turnCame_.wait(lock, [&] { return failure_ || workers_ == 0 || done_.contains(nextHandOn_); });
            if (failure_ || !done_.contains(nextHandOn_))
                return;
            handOnInTurn(lock);
        }
    }

    void workerLeft()
    {
        const std::lock_guard lock(mutex_);
        if (--workers_ == 0)
            turnCame_.notify_one();
    }

    void rethrowFailure() const
    {
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    Slot* takeFreeSlot()
    {
        std::unique_lock lock(mutex_);
        slotFreed_.wait(lock, [&] { return failure_ || !free_.empty(); });
        if (failure_)
            return nullptr;
        Slot* slot = free_.back();
        free_.pop_back();
        return slot;
    }

    Slot* takeReadSlot()
    {
        std::unique_lock lock(mutex_);
        readied_.wait(lock, [&] { return failure_ || !ready_.empty() || readsEnded_; });
        if (failure_ || ready_.empty())
            return nullptr;
        Slot* slot = ready_.front();
        ready_.pop_front();
        return slot;
    }

    void release(Slot* slot)
    {
        {
            const std::lock_guard lock(mutex_);
            free_.push_back(slot);
        }
        slotFreed_.notify_one();
    }

    // False once the text has ended or a chunk failed. A failed read still takes its place in
    // the order, so that every chunk before it is handed on first.
    bool readInto(Slot& slot)
    {
        const std::lock_guard lock(readMutex_);
        if (noMoreReads_)
            return false;
        slot.error = nullptr;
        try {
            if (!source_(slot.input)) {
                noMoreReads_ = true;
                return false;
            }
        } catch (...) {
            slot.error = std::current_exception();
            noMoreReads_ = true;
        }
        slot.sequence = nextRead_++;
        return true;
    }

    void workOn(Slot& slot, Workspace& workspace)
    {
        try {
            slot.edits.begin(slot.input.view());
            work_(slot.input.view(), slot.edits, workspace);
            slot.edits.end();
        } catch (...) {
            slot.error = std::current_exception();
            const std::lock_guard lock(readMutex_);
            noMoreReads_ = true;
        }
    }

    // Files the chunk as done. A hand-on thread is told; without one, unless another thread
    // is at it, this one hands on every done chunk whose turn has come.
    void finish(Slot* slot)
    {
        std::unique_lock lock(mutex_);
        done_.emplace(slot->sequence, slot);
        if (handOnThread_) {
            if (slot->sequence == nextHandOn_)
                turnCame_.notify_one();
            return;
        }
        if (handingOn_)
            return;
        handingOn_ = true;
        handOnInTurn(lock);
        handingOn_ = false;
    }

    // With mutex_ held through `lock`, which is let go while a chunk is handed on.
    void handOnInTurn(std::unique_lock<std::mutex>& lock)
    {
        for (auto next = done_.find(nextHandOn_); next != done_.end() && !failure_; next = done_.find(nextHandOn_)) {
            Slot* turn = next->second;
            done_.erase(next);
            lock.unlock();
            const std::exception_ptr error = handOn(*turn);
            lock.lock();
            if (error)
                fail(error);
            ++nextHandOn_;
            free_.push_back(turn);
            slotFreed_.notify_one();
        }
    }

    std::exception_ptr handOn(const Slot& slot) const
    {
        if (slot.error)
            return slot.error;
        try {
            sink_(slot.input.view(), slot.edits);
        } catch (...) {
            return std::current_exception();
        }
        return nullptr;
    }

    // With mutex_ held.
    void fail(std::exception_ptr error)
    {
        failure_ = std::move(error);
        slotFreed_.notify_all();
        turnCame_.notify_all();
        readied_.notify_all();
    }

    const ChunkPipeline::Source& source_;
    const ChunkPipeline::Sink& sink_;
    const ChunkPipeline::Work& work_;
    std::vector<Slot> slots_;

    std::mutex readMutex_;  // reading goes one thread at a time, in order
    uint64_t nextRead_ = 0;
    bool noMoreReads_ = false;

    std::mutex mutex_;
    std::condition_variable slotFreed_;
    std::vector<Slot*> free_;
    bool readAhead_ = false;
    std::deque<Slot*> ready_;  // read by the reading thread, in order, not taken yet
    bool readsEnded_ = false;
    std::condition_variable readied_;
    std::map<uint64_t, Slot*> done_;  // worked, waiting for their turn
    uint64_t nextHandOn_ = 0;
    bool handingOn_ = false;
    bool handOnThread_ = false;
    std::condition_variable turnCame_;  // for the hand-on thread
    unsigned workers_ = 0;              // working threads not yet left, with a hand-on thread
    std::exception_ptr failure_;
};

}  // namespace

ChunkPipeline::ChunkPipeline(const Substitution& substitution, unsigned threads, Work work)
    : substitution_(substitution), threads_(std::max(threads, 1u)), work_(std::move(work)),
      counts_(substitution.pairCount(), 0)
{
}

void ChunkPipeline::run(const Source& source, const Sink& sink)
{
    // With one working thread, the calling thread hands on and another reads ahead, so that
    // writing a chunk out and reading the next ones overlap working one: one more slot for
    // that. With more, the cores are busy already: the calling thread is one of them, and each
    // reads and hands on between its chunks.
    const bool separateHandOn = threads_ == 1 && overlapHandingOn_;
    Run run(source, sink, work_, slotsPerThread * threads_ + (separateHandOn ? 1 : 0));
    std::mutex countsMutex;
    const auto thread = [&] {
        try {
            // Made on its own thread, so that the threads' scratch spaces share no cache line.
            Workspace workspace(substitution_);
            // A line longer than a chunk leaves the other threads idle: it may have them.
            workspace.setLineThreads(threads_);
            run.workLoop(workspace);
            const std::lock_guard lock(countsMutex);
            addCounts(workspace);
        } catch (...) {
            run.abandon(std::current_exception());
        }
    };
    run.handOnSeparately(separateHandOn);
    std::vector<std::jthread> workers;
    run.readAhead(separateHandOn);
    if (separateHandOn && !startThread(workers, [&] { run.readLoop(); }))
        run.readAhead(false);
    bool working = false;  // some thread of its own works
    for (unsigned i = separateHandOn ? 0 : 1; i < threads_; ++i) {
        run.workerComing();
        if (!startThread(workers, [&] { thread(); run.workerLeft(); })) {
            run.workerLeft();
            break;  // the threads the system gave do the work
        }
        working = true;
    }
    if (separateHandOn && working) {
        run.handOnLoop();
    } else {
        run.handOnSeparately(false);  // if the one working thread could not start
        thread();
    }
    workers.clear();  // joins them
    run.rethrowFailure();
}

void ChunkPipeline::addCounts(const Workspace& workspace)
{
    const std::vector<uint64_t>& counts = workspace.replacementCounts();
    for (size_t i = 0; i < counts.size() && i < counts_.size(); ++i)
        counts_[i] += counts[i];
    for (size_t s = 0; s < kStrategies; ++s)
        strategies_[s] += workspace.strategyCounts()[s];
}

}  // namespace kawarin::cli
