/*
 * Times two ways of reading eight table words with AVX2, by gather and by single loads, and keeps
 * the verdict while the process runs. measure fills a list of positions, runs both forms of
 * timeReads over it and compares their best times. gathersBeatLoads holds the result in a static,
 * so threads that ask during the first call wait for it.
 */
#include "gather_timing.h"

#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace kawarin::detail {
namespace {

// As large as the filters of a few thousand grams, which are what the scans gather from.
constexpr uint32_t kTableWords = 1 << 13;
constexpr uint32_t kVectors = 256;
constexpr int kRounds = 5;

// `at` must be aligned to 32 bytes: the gather form reads it with an aligned load, which faults
// otherwise.
struct Reads {
    alignas(32) int table[kTableWords] = {};
    alignas(32) uint32_t at[kVectors * 8];
};

template <bool kGather>
__attribute__((target("avx2"), noinline)) double timeReads(const Reads& r, int& sink)
{
    const auto start = std::chrono::steady_clock::now();
    __m256i acc = _mm256_setzero_si256();
    for (uint32_t v = 0; v < kVectors; ++v) {
        const uint32_t* at = r.at + 8 * v;
        if constexpr (kGather)
            acc = _mm256_xor_si256(
                acc, _mm256_i32gather_epi32(r.table, _mm256_load_si256(reinterpret_cast<const __m256i*>(at)), 4));
        else
            acc = _mm256_xor_si256(acc, _mm256_setr_epi32(r.table[at[0]], r.table[at[1]], r.table[at[2]], r.table[at[3]],
                                                          r.table[at[4]], r.table[at[5]], r.table[at[6]],
                                                          r.table[at[7]]));
    }
    sink ^= _mm256_extract_epi32(acc, 0);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool measure()
{
    // Must come before timeReads, whose AVX2 instructions would stop a processor without them.
    if (!__builtin_cpu_supports("avx2"))
        return false;
    // Static because it takes 40 KiB (8192 table words and 2048 positions), much for a stack.
    static Reads r;
    uint32_t state = 0x9E3779B9u;
    for (uint32_t& a : r.at) {
        state ^= state << 13, state ^= state >> 17, state ^= state << 5;
        a = state % kTableWords;
    }
    int sink = 0;
    double gathered = 1e9, loaded = 1e9;
    for (int round = 0; round < kRounds; ++round) {  // alternated, the least of each: a busy machine interrupts
        gathered = std::min(gathered, timeReads<true>(r, sink));
        loaded = std::min(loaded, timeReads<false>(r, sink));
    }
    [[maybe_unused]] volatile int kept = sink;  // the reads must happen
    return gathered <= loaded;
}

}  // namespace

bool gathersBeatLoads()
{
    static const bool beat = measure();
    return beat;
}

}  // namespace kawarin::detail
