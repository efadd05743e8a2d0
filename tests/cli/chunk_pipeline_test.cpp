// The pipeline: chunks handed on in input order whatever the threads, and a failure ends the
// run only after every chunk before it was handed on.
#include "chunk_pipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace kawarin;
using namespace kawarin::cli;

namespace {

constexpr int chunkCount = 200;

struct Failure {
    const char* what;
    int readFails, workFails, sinkFails;  // the chunk where each fails; -1: never
    int handedOn;                         // chunks handed on before the run ends
};

TEST(ChunkPipeline, HandsOnInOrderAndStopsAtTheFirstFailureInOrder)
{
    const Failure cases[] = {
        {"no failure", -1, -1, -1, chunkCount},
        {"reading fails", 120, -1, -1, 120},
        {"working fails", -1, 37, -1, 37},
        {"handing on fails", -1, -1, 20, 20},
        {"working fails before a read that fails", 90, 60, -1, 60},
    };
    const Substitution substitution({"1"}, {"one"});
    for (const Failure& c : cases) {
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            int read = 0;
            std::vector<std::string> handedOn;
            const auto source = [&](ChunkBuffer& chunk) {
                if (read == c.readFails)
                    throw std::runtime_error("read");
                chunk.resize(0);
                chunk.append(std::to_string(read) + "\n");
                return read++ < chunkCount;
            };
            const auto work = [&](std::string_view input, ChunkEdits& edits, Workspace& workspace) {
                // Uneven work, so that chunks finish out of order.
                std::this_thread::sleep_for(std::chrono::microseconds(input.size() * 37 % 300));
                if (std::stoi(std::string(input)) == c.workFails)
                    throw std::runtime_error("work");
                substitution.substituteText(input, edits, workspace);
            };
            const auto sink = [&](std::string_view input, const ChunkEdits& edits) {
                if (static_cast<int>(handedOn.size()) == c.sinkFails)
                    throw std::runtime_error("sink");
                std::string out;
                for (const iovec& piece : edits.pieces())
                    out.append(static_cast<const char*>(piece.iov_base), piece.iov_len);
                handedOn.push_back(std::string(input) + ">" + out);
            };
            ChunkPipeline pipeline(substitution, threads, work);
            if (c.handedOn == chunkCount)
                pipeline.run(source, sink);
            else
                EXPECT_THROW(pipeline.run(source, sink), std::runtime_error);
            ASSERT_EQ(handedOn.size(), static_cast<size_t>(c.handedOn));
            for (int i = 0; i < c.handedOn; ++i) {
                const std::string in = std::to_string(i) + "\n";
                std::string out = in;
                for (size_t at = 0; (at = out.find('1', at)) != std::string::npos; at += 3)
                    out.replace(at, 1, "one");
                ASSERT_EQ(handedOn[static_cast<size_t>(i)], in + ">" + out);
            }
        }
    }
}

// Writing a chunk out must not hold up working the next one, even with one working thread:
// the sink of the first chunk waits until the second has been worked.
TEST(ChunkPipeline, WorksTheNextChunkWhileOneIsHandedOn)
{
    const Substitution substitution({"1"}, {"one"});
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        std::mutex mutex;
        std::condition_variable worked;
        int read = 0, workedCount = 0;
        bool overlapped = false;
        const auto source = [&](ChunkBuffer& chunk) {
            chunk.resize(0);
            chunk.append(std::to_string(read) + "\n");
            return read++ < 3;
        };
        const auto work = [&](std::string_view input, ChunkEdits& edits, Workspace& workspace) {
            substitution.substituteText(input, edits, workspace);
            const std::lock_guard lock(mutex);
            ++workedCount;
            worked.notify_all();
        };
        std::vector<std::string> handedOn;
        const auto sink = [&](std::string_view input, const ChunkEdits&) {
            if (handedOn.empty()) {
                std::unique_lock lock(mutex);
                overlapped = worked.wait_for(lock, std::chrono::seconds(5), [&] { return workedCount >= 2; });
            }
            handedOn.emplace_back(input);
        };
        ChunkPipeline(substitution, threads, work).run(source, sink);
        EXPECT_TRUE(overlapped);
        EXPECT_EQ(handedOn, (std::vector<std::string>{"0\n", "1\n", "2\n"}));
    }
}

// With one working thread, reading the next chunks must not wait for the one being worked: the
// work of the first chunk waits until the next has been read.
TEST(ChunkPipeline, ReadsTheNextChunkWhileOneIsWorked)
{
    const Substitution substitution({"1"}, {"one"});
    std::mutex mutex;
    std::condition_variable readMore;
    int read = 0;
    bool overlapped = false;
    const auto source = [&](ChunkBuffer& chunk) {
        const std::lock_guard lock(mutex);
        chunk.resize(0);
        chunk.append(std::to_string(read) + "\n");
        readMore.notify_all();
        return read++ < 3;
    };
    const auto work = [&](std::string_view input, ChunkEdits& edits, Workspace& workspace) {
        if (input == "0\n") {
            std::unique_lock lock(mutex);
            overlapped = readMore.wait_for(lock, std::chrono::seconds(5), [&] { return read >= 2; });
        }
        substitution.substituteText(input, edits, workspace);
    };
    std::vector<std::string> handedOn;
    ChunkPipeline(substitution, 1, work).run(source, [&](std::string_view input, const ChunkEdits&) {
        handedOn.emplace_back(input);
    });
    EXPECT_TRUE(overlapped);
    EXPECT_EQ(handedOn, (std::vector<std::string>{"0\n", "1\n", "2\n"}));
}

// A text of a chunk or two is not worth a thread: without overlap, one thread works alone.
TEST(ChunkPipeline, WithoutOverlapOneThreadWorksAndHandsOn)
{
    const Substitution substitution({"1"}, {"one"});
    int read = 0;
    std::vector<std::thread::id> ids;
    ChunkPipeline pipeline(substitution, 1, [&](std::string_view input, ChunkEdits& edits, Workspace& workspace) {
        substitution.substituteText(input, edits, workspace);
        ids.push_back(std::this_thread::get_id());
    });
    pipeline.overlapHandingOn(false);
    pipeline.run(
        [&](ChunkBuffer& chunk) {
            chunk.resize(0);
            chunk.append("1\n");
            return read++ < 2;
        },
        [&](std::string_view, const ChunkEdits&) { ids.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(ids, std::vector<std::thread::id>(4, std::this_thread::get_id()));
}

}  // namespace
