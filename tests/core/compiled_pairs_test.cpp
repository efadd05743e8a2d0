// What only a line holding some search text needs of the pairs is found when a line first needs
// it: after many lines without any, and by several threads at once, the result is the rule's.
#include <gtest/gtest.h>

#include <latch>
#include <random>
#include <thread>

#include "reference_rule.h"
#include "substitution.h"

using kawarin::Charset;
using kawarin::Limits;
using kawarin::Substitution;
using Lines = std::vector<std::string>;

namespace {

struct Script {
    Charset cs;
    Lines tokens;  // none holds '#', '.' or ' '
};

const Script kScripts[] = {
    {Charset::Bytes, {"a", "b", "\xE3\x81", "c"}},
    {Charset::Utf8, {"さ", "ん", "田", "a", "\x81"}},
    {Charset::Cp932, {"\x83\x5C", "\x88\x9F", "\\", "a", "\x83"}},
    {Charset::EucJp, {"\xA4\xA2", "\xA4\xA4", "a", "\xA4", "\x8F"}},
};

std::string randomText(std::mt19937& rng, const Lines& tokens, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += tokens[rng() % tokens.size()];
    return s;
}

struct Case {
    Lines search, replace;
    std::string text;
    std::string longLine;  // a line a reader would take in parts
};

// A few pairs that make, chain, stop, delete, keep and settle, placed among hundreds whose texts
// never occur; the text holds none of them for `quiet` lines (a long one among them), then
// some lines that hold them.
Case lateCase(std::mt19937& rng, const Lines& tokens, size_t quiet)
{
    Case c;
    Lines live;
    for (size_t i = 0, n = 1 + rng() % 5; i < n; ++i)
        live.push_back(randomText(rng, tokens, 1 + rng() % 3));
    for (size_t i = 0; i < 200; ++i) {
        std::string absent = "#";
        c.search.push_back(absent.append(std::to_string(i)).append("#"));
        c.replace.push_back(std::to_string(i));
    }
    for (size_t i = 0; i < live.size(); ++i) {
        const std::string token = randomText(rng, tokens, 1);
        std::string replacement;
        switch (rng() % 7) {
        case 0: replacement = "X"; break;
        case 1: replacement = token + live[(i + 1) % live.size()]; break;  // makes the next
        case 2: replacement = live[i] + token; break;                      // found again where replaced
        case 3: replacement = token + live[i]; break;                      // found inside: goes on behind
        case 4: break;                                                     // deletes
        case 5: replacement = live[i]; break;                              // keeps the text
        default: replacement = randomText(rng, tokens, rng() % 3);
        }
        const size_t at = rng() % (c.search.size() + 1);
        c.search.insert(c.search.begin() + static_cast<ptrdiff_t>(at), live[i]);
        c.replace.insert(c.replace.begin() + static_cast<ptrdiff_t>(at), replacement);
    }
    for (size_t i = 0; i < quiet; ++i)
        c.text += std::string(rng() % (i == quiet / 2 ? 300 : 20), '.') + "\n";
    c.longLine = std::string(rng() % 200, '.');
    for (size_t i = 0, n = 1 + rng() % 4; i < n; ++i) {
        std::string line;
        for (size_t length = rng() % 120; line.size() < length;)
            line += randomText(rng, tokens, 1 + rng() % 3) + std::string(rng() % 12, ' ');
        c.text += line + "\n";
        c.longLine += line;
    }
    return c;
}

struct Result {
    std::string text;
    std::vector<uint64_t> counts;
};

Result byTheRule(const Case& c, Charset cs)
{
    Lines lines;
    for (size_t from = 0, end; from < c.text.size(); from = end + 1) {
        end = c.text.find('\n', from);
        lines.push_back(c.text.substr(from, end - from));
    }
    Result r{"", std::vector<uint64_t>(c.search.size(), 0)};
    for (size_t p = 0; p < c.search.size(); ++p)
        for (std::string& line : lines)
            r.counts[p] += kawarin::reference::applyPair(line, c.search[p], c.replace[p], cs);
    for (const std::string& line : lines)
        r.text += line + "\n";
    return r;
}

Limits smallLimits()
{
    Limits l;
    l.block = 32;
    l.longLine = 32;
    l.piece = 8;
    l.segment = 24;
    l.segmentReach = 8;
    return l;
}

}  // namespace

// The first line with a hit comes after hundreds without: each fact is found then, and a long
// line asked about after that is cut only where the facts allow.
TEST(FirstNeed, AFirstHitLateGivesTheRulesResult)
{
    for (const Script& script : kScripts)
        for (uint32_t seed = 0; seed < 60; ++seed) {
            SCOPED_TRACE("charset " + std::to_string(int(script.cs)) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            const Case c = lateCase(rng, script.tokens, 100);
            const Result expected = byTheRule(c, script.cs);
            const Substitution sub(c.search, c.replace, script.cs, seed % 2 ? smallLimits() : Limits{});
            kawarin::Workspace work(sub);
            std::string out;
            sub.substituteText(c.text, out, work);
            ASSERT_EQ(out, expected.text);
            ASSERT_EQ(work.replacementCounts(), expected.counts);
        }
}

// Several threads meet the same unknown facts at once, each working the whole text and asking
// where the long line may be cut: each gets what one thread alone gets from its own list.
TEST(FirstNeed, ThreadsNeedingAFactAtOnceAgree)
{
    constexpr unsigned kThreads = 4;
    for (const Script& script : kScripts)
        for (uint32_t seed = 0; seed < 25; ++seed) {
            SCOPED_TRACE("charset " + std::to_string(int(script.cs)) + " seed " + std::to_string(seed));
            std::mt19937 rng(seed);
            const Case c = lateCase(rng, script.tokens, 2);
            const Result expected = byTheRule(c, script.cs);
            const Limits limits = smallLimits();
            const std::string_view part = std::string_view(c.longLine).substr(0, 64);
            const Substitution alone(c.search, c.replace, script.cs, limits);
            kawarin::Workspace aloneWork(alone);
            const size_t cut = alone.partEnd(part, aloneWork);

            const Substitution sub(c.search, c.replace, script.cs, limits);
            std::vector<Result> results(kThreads);
            std::vector<size_t> cuts(kThreads);
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (unsigned t = 0; t < kThreads; ++t)
                threads.emplace_back([&, t] {
                    kawarin::Workspace work(sub);
                    work.setLineThreads(1 + t % 2);
                    start.arrive_and_wait();
                    if (t % 2)
                        cuts[t] = sub.partEnd(part, work);
                    sub.substituteText(c.text, results[t].text, work);
                    results[t].counts = work.replacementCounts();
                    if (t % 2 == 0)
                        cuts[t] = sub.partEnd(part, work);
                });
            for (std::thread& thread : threads)
                thread.join();
            for (unsigned t = 0; t < kThreads; ++t) {
                ASSERT_EQ(results[t].text, expected.text) << "thread " << t;
                ASSERT_EQ(results[t].counts, expected.counts) << "thread " << t;
                ASSERT_EQ(cuts[t], cut) << "thread " << t;
            }
        }
}
