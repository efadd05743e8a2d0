#include "gram_scanner.h"

#include <immintrin.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <utility>

#include "byte_rarity.h"
#include "gather_timing.h"

namespace kawarin {
namespace {

using detail::commonnessIn;

constexpr uint32_t kEmpty = UINT32_MAX;
constexpr size_t kStopped = SIZE_MAX;  // a vector scan that ran out of budget
constexpr uint32_t kShortGram = 4;  // strings shorter than this are their own gram
constexpr uint32_t kLongGram = 8;   // strings at least this long may get a gram this long
// Long grams cost one more probe per position; they pay for it only where so many strings
// share the four-byte grams that these pass at a good part of the text's positions.
constexpr size_t kLongGramsFrom = 2048;

constexpr uint32_t kLowMultiplier = 0x9E3779B1u, kHighMultiplier = 0x85EBCA77u, kBitMultiplier = 0xC2B2AE3Du;

// Multiplying spreads each half over the high bits, which pick the filter bit and the slot.
uint32_t hashGram(uint64_t gram)
{
    return static_cast<uint32_t>(gram) * kLowMultiplier ^ static_cast<uint32_t>(gram >> 32) * kHighMultiplier;
}

uint64_t loadGram(const char* at, size_t length)
{
    uint64_t gram = 0;
    std::memcpy(&gram, at, length);
    return gram;
}

uint32_t bitsFor(size_t count, uint32_t lo, uint32_t hi)
{
    return std::clamp<uint32_t>(static_cast<uint32_t>(std::bit_width(std::max<size_t>(count, 1) - 1)), lo, hi);
}

constexpr size_t kFilterBitsPerGram = 128;
// Up to this many grams get a filter of 2^9 bits, read without a gather. With more, so many
// positions pass (twenty grams: one in 160) that the candidates cost more than the gather.
constexpr size_t kFewGrams = 12;
constexpr uint32_t kFewGramsFilterBits = 9;
// With 512-bit vectors, up to this many get 2^12 bits, read from eight registers: more pass than
// through a larger filter, but the gather costs more than they do.
constexpr size_t kSomeGrams = 128;
constexpr uint32_t kSomeGramsFilterBits = 12;

// Each gram sets two bits of one word of its class's filter, and a position passes only when
// both are set: far fewer pass by chance than with one bit, still for one read. Candidates
// cost much more than filter bits (a table look-up and a likely mispredicted branch each).
struct FilterBits {
    uint32_t word;
    uint32_t bits;
};

FilterBits filterBits(uint32_t hash, uint32_t filterBitsLog)
{
    const uint32_t mixed = hash * kBitMultiplier;  // its high bits depend on all of the hash
    return {hash >> (32 - (filterBitsLog - 5)), (1u << (mixed >> 27)) | (1u << ((mixed >> 22) & 31))};
}

std::atomic<bool> vectors{__builtin_cpu_supports("avx2") != 0};
bool hasWideVectors()
{
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
}
std::atomic<bool> wideVectors{hasWideVectors()};
std::atomic<GramScanner::FilterReads> filterReads{GramScanner::FilterReads::Fastest};
bool gathersNow()
{
    const auto how = filterReads.load(std::memory_order_relaxed);
    return how == GramScanner::FilterReads::Fastest ? detail::gathersBeatLoads() : how == GramScanner::FilterReads::Gathers;
}
std::atomic<bool> byteHashes{true};
bool hasByteHashing() { return hasWideVectors() && __builtin_cpu_supports("gfni"); }

// The byte filter pays while its groups stay sparse: with five tables of 128 bytes, eight groups
// and this many grams, about one position in 900 passes by chance. Up to the larger number six
// tables of 256 bytes let one in 13 pass (one in 40 at a thousand grams); the largest class's
// are then tested on its own filter sixteen at a time, instead of gathering at every position.
constexpr size_t kByteFilterGrams = 192;
constexpr size_t kWideByteFilterGrams = 1280;
constexpr size_t kByteGroups = 8;
constexpr size_t kByteHashCount = 6;
constexpr size_t kNarrowHashCount = 5, kWideHashCount = 6;
constexpr size_t kByteClasses = 4;  // gram lengths one to four
// Without them, up to this many grams are first tested on their bytes' halves, which tell
// fewer apart: past it, more positions pass than the 256-bit loop's filters let through.
constexpr size_t kNibbleFilterGrams = 192;
constexpr size_t kNibbleGroups = 16;

// One 8-by-8 bit matrix per hash and byte of a gram, fixed: any will do whose rows are not zero.
constexpr auto kByteMatrices = [] {
    std::array<std::array<uint64_t, 4>, kByteHashCount> m{};
    uint64_t state = 0x2545F4914F6CDD1Du;
    for (auto& perByte : m)
        for (auto& matrix : perByte)
            do {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                matrix = state;
            } while (((matrix - 0x0101010101010101u) & ~matrix & 0x8080808080808080u) != 0);  // a zero row
    return m;
}();

// What the processor's affine byte transform makes of `x`: bit k of the result is the parity of
// `x` and byte 7 - k of the matrix.
constexpr uint8_t affineByte(uint64_t matrix, uint8_t x)
{
    uint8_t result = 0;
    for (unsigned k = 0; k < 8; ++k)
        result |= static_cast<uint8_t>((std::popcount(static_cast<uint8_t>(matrix >> (8 * (7 - k)) & x)) & 1) << k);
    return result;
}

// Hash `j` of a gram of up to four bytes, as the vector loops compute it.
uint8_t byteHash(std::string_view gram, size_t j)
{
    uint8_t h = 0;
    for (size_t k = 0; k < gram.size(); ++k)
        h ^= affineByte(kByteMatrices[j][k], static_cast<uint8_t>(gram[k]));
    return h;
}

}  // namespace

// How many strings are filed under each gram, roughly: a byte per hash of the gram, counting to
// 255. The counts only steer which gram a string is filed under, so a collision costs no more
// than a slightly worse choice; an exact table (a gram and a count per slot) was three times the
// size, and with a million strings its look-ups missed the cache twice each.
class GramScanner::SharedGrams {
public:
    explicit SharedGrams(size_t strings)
        : counts_(std::bit_ceil(std::max<size_t>(8 * strings, 64))),
          shift_(64 - static_cast<unsigned>(std::countr_zero(counts_.size())))
    {
    }

    uint32_t count(uint64_t gram) const { return counts_[slotOf(gram)]; }
    void prefetch(uint64_t gram) const { __builtin_prefetch(&counts_[slotOf(gram)]); }
    void add(uint64_t gram)
    {
        if (uint8_t& count = counts_[slotOf(gram)]; count < UINT8_MAX)
            ++count;
    }

private:
    size_t slotOf(uint64_t gram) const { return static_cast<size_t>(gram * 0x9E3779B97F4A7C15u >> shift_); }

    std::vector<uint8_t> counts_;
    unsigned shift_;
};

namespace {

// Where the string's rarest gram of `length` bytes starts, and among equally rare ones the least
// shared. Its commonness slides along the string: a text of a thousand letters costs one pass,
// not one per place.
template <uint32_t kLength, class Shared>
uint32_t rarestGram(std::string_view p, const Shared& shared)
{
    uint32_t best = 0, bestCost = UINT32_MAX;
    uint32_t inGram[kLength], window = 0;
    for (uint32_t k = 0; k < kLength; ++k)
        window += inGram[k] = commonnessIn(p, k);
    for (uint32_t off = 0;; ++off) {
        if (window < bestCost) {  // sharing only adds: else no need to look the gram up
            const uint32_t cost = window + 64 * shared.count(loadGram(p.data() + off, kLength));
            if (cost < bestCost)
                bestCost = cost, best = off;
        }
        if (off + kLength == p.size())
            return best;
        uint32_t& leaving = inGram[off % kLength];
        window -= leaving;
        window += leaving = commonnessIn(p, off + kLength);
    }
}

constexpr uint32_t kWideStride = 4;
// Filing a string under several grams makes the index that much larger: with a hundred thousand
// strings, building it costs more than probing every position of a hundred megabytes saves.
constexpr size_t kWideAtMost = 16384;

// A class probed at a stride files each string under as many neighbouring grams, which must all be
// nearly as rare as its rarest: else one passes wherever a common character occurs (in kana, only
// every third byte tells one character from another).
uint32_t gramCost(std::string_view p, uint32_t at, uint32_t length)
{
    uint32_t cost = 0;
    for (uint32_t k = at; k < at + length; ++k)
        cost += commonnessIn(p, k);
    return cost;
}

// Where `stride` neighbouring grams within `slack` of the rarest one start, if anywhere.
std::optional<uint32_t> rareGrams(std::string_view p, uint32_t length, uint32_t stride, uint32_t slack)
{
    if (p.size() < length + stride - 1)
        return std::nullopt;
    const uint32_t count = static_cast<uint32_t>(p.size()) - length + 1;
    uint32_t cost[kLongGram * 8], rarest = UINT32_MAX;  // strings long enough to look at are short
    const uint32_t looked = std::min<uint32_t>(count, std::size(cost));
    for (uint32_t at = 0; at < looked; ++at)
        rarest = std::min(rarest, cost[at] = gramCost(p, at, length));
    for (uint32_t at = 0, run = 0; at < looked; ++at) {
        run = cost[at] <= rarest + slack ? run + 1 : 0;
        if (run == stride)
            return at + 1 - stride;
    }
    return std::nullopt;
}

}  // namespace

void GramScanner::useVectors(bool use) { vectors = use && __builtin_cpu_supports("avx2") != 0; }

void GramScanner::useWideVectors(bool use) { wideVectors = use && hasWideVectors(); }

void GramScanner::readFilters(FilterReads how) { filterReads = how; }

void GramScanner::useByteHashes(bool use) { byteHashes = use; }

GramScanner::GramScanner(std::vector<std::string_view> strings) : patterns_(std::move(strings))
{
    const auto& patterns = patterns_;
    for (const auto p : patterns)
        longest_ = std::max(longest_, p.size());
    std::vector<Keyed> keyed(kLongGram + 1);
    SharedGrams shared(patterns.size());  // at most one new gram per string
    const bool useLong = std::count_if(patterns.begin(), patterns.end(), [](auto p) { return p.size() >= kLongGram; }) >=
                         static_cast<ptrdiff_t>(kLongGramsFrom);
    // With many strings the counts are far larger than the cache: those a string may ask for
    // are fetched a few strings ahead, so that the misses overlap. Only the first few grams of a
    // long string: fetching thousands of them costs more than the misses they would hide.
    constexpr uint32_t kAhead = 4;
    constexpr size_t kFetchedGrams = 16;
    const auto gramLength = [&](std::string_view p) { return useLong && p.size() >= kLongGram ? kLongGram : kShortGram; };
    for (uint32_t id = 0; id < patterns.size(); ++id) {
        if (const auto next = id + kAhead < patterns.size() ? pattern(id + kAhead) : std::string_view(); next.size() >= kShortGram)
            for (size_t off = 0, length = gramLength(next); off + length <= next.size() && off < kFetchedGrams; ++off)
                shared.prefetch(loadGram(next.data() + off, length));
        fileUnderGram(id, useLong, keyed, shared);
    }
    buildClasses(keyed);
}

// The rarest gram of the string, and among equally rare ones the least shared with strings
// filed before: strings under one gram are all compared wherever it occurs.
void GramScanner::fileUnderGram(uint32_t id, bool useLong, std::vector<Keyed>& keyed, SharedGrams& shared) const
{
    const auto p = pattern(id);
    if (p.empty())
        return;
    if (p.size() < kShortGram) {
        keyed[p.size()].emplace_back(id, 0);
        return;
    }
    const uint32_t length = useLong && p.size() >= kLongGram ? kLongGram : kShortGram;
    const uint32_t best = length == kLongGram ? rarestGram<kLongGram>(p, shared) : rarestGram<kShortGram>(p, shared);
    shared.add(loadGram(p.data() + best, length));
    keyed[length].emplace_back(id, best);
}

// Strings under eight-byte grams may be probed every fourth position, those under four-byte ones
// every second, when each string of the class has that many neighbouring rare grams.
void GramScanner::buildClasses(const std::vector<Keyed>& keyed)
{
    Keyed wideKeyed[kLongGram + 1];
    bool wide[kLongGram + 1] = {};
    size_t gathered = 0;
    for (uint32_t length = 1; length <= kLongGram; ++length) {
        const uint32_t stride = length == kLongGram ? kWideStride : 2;
        wide[length] = length >= kShortGram && !keyed[length].empty() && keyed[length].size() <= kWideAtMost &&
                       widen(keyed[length], length, stride, wideKeyed[length]);
        strided_ = strided_ || wide[length];
        gathered += (wide[length] ? wideKeyed[length] : keyed[length]).size() > kSomeGrams;
    }
    // The 512-bit loop pays where at most one filter is gathered: its gathers cost more a word.
    someInRegisters_ = !strided_ && gathered <= 1 && hasWideVectors();
    for (uint32_t length = kLongGram; length >= 1; --length) {
        if (keyed[length].empty())
            continue;
        Grams& grams = classes_.emplace_back();
        grams.length = length;
        grams.stride = wide[length] ? (length == kLongGram ? kWideStride : 2) : 1;
        grams.mask = length == 8 ? UINT64_MAX : (uint64_t{1} << (8 * length)) - 1;
        index(grams, wide[length] ? wideKeyed[length] : keyed[length]);
        inRegisters_ = inRegisters_ || grams.filterBits == kFewGramsFilterBits || grams.filterBits == kSomeGramsFilterBits;
    }
    inRegisters_ = inRegisters_ && someInRegisters_;
    buildByteFilter();
}

// Each class of `chosen` gets `count` groups in proportion to its grams, one at least.
void GramScanner::spreadGroups(size_t count, uint32_t chosen, uint32_t (&groups)[kMaxClasses]) const
{
    size_t given = 0;
    for (size_t c = 0; c < classes_.size(); ++c) {
        groups[c] = (chosen >> c) & 1;
        given += groups[c];
    }
    for (; given < count; ++given) {
        size_t most = std::countr_zero(chosen);  // the class with the most grams a group
        for (size_t c = most + 1; c < classes_.size(); ++c)
            if (groups[c] != 0 && classes_[c].entries.size() * groups[most] > classes_[most].entries.size() * groups[c])
                most = c;
        ++groups[most];
    }
}

// Grams of up to four bytes, few enough, probed at every position: the byte filter, when the
// processor can compute it; and the half-byte tables for the classes that are small enough.
void GramScanner::buildByteFilter()
{
    static_assert(kByteHashes == kByteHashCount);
    if (classes_.empty())
        return;
    size_t total = 0;
    bool allShort = classes_.size() <= kByteClasses;
    for (const Grams& grams : classes_) {
        allShort = allShort && grams.stride == 1 && grams.length <= 4;
        total += grams.entries.size();
    }
    if (allShort && total <= kWideByteFilterGrams && hasByteHashing())
        buildByteHashTables(total);
    if (!strided_ && __builtin_cpu_supports("avx2"))
        buildNibbleTables(halfByteClasses());
}

void GramScanner::buildByteHashTables(size_t total)
{
    byteHashesWide_ = total > kByteFilterGrams;
    const uint8_t hashMask = byteHashesWide_ ? 255 : 127;
    for (uint32_t c = 1; c < classes_.size(); ++c)
        if (classes_[c].entries.size() > classes_[byteLargest_].entries.size())
            byteLargest_ = c;
    uint32_t groups[kMaxClasses];
    spreadGroups(kByteGroups, (1u << classes_.size()) - 1, groups);
    for (uint32_t c = 0, group = 0; c < classes_.size(); group += groups[c], ++c) {
        const Grams& grams = classes_[c];
        for (size_t e = 0; e < grams.entries.size(); ++e) {
            const uint32_t bit = 1u << (group + e % groups[c]);
            classGroups_[c] |= static_cast<uint8_t>(bit);
            const auto gram = pattern(grams.entries[e].pattern).substr(grams.entries[e].offset, grams.length);
            for (size_t j = 0; j < kByteHashes; ++j)
                byteTables_[j][byteHash(gram, j) & hashMask] |= static_cast<uint8_t>(bit);
        }
    }
    byteFiltered_ = true;
}

// The classes whose grams are tested on their bytes' halves: of up to four bytes, probed at every
// position, the smallest first while their grams together stay few. When some classes are left
// out, they are hashed and tested on their own filters as before, in the same loop: a class of a
// hundred-odd single characters then costs a third of what it did.
uint32_t GramScanner::halfByteClasses() const
{
    uint32_t chosen = 0;
    size_t total = 0;
    for (size_t n = 0; n < classes_.size(); ++n) {
        size_t smallest = classes_.size();
        for (size_t c = 0; c < classes_.size(); ++c)
            if (((chosen >> c) & 1) == 0 &&
                (smallest == classes_.size() || classes_[c].entries.size() < classes_[smallest].entries.size()))
                smallest = c;
        const Grams& grams = classes_[smallest];
        if (grams.stride != 1 || grams.length > 4 || (total += grams.entries.size()) > kNibbleFilterGrams)
            break;
        chosen |= 1u << smallest;
    }
    return chosen;
}

void GramScanner::buildNibbleTables(uint32_t chosen)
{
    if (chosen == 0)
        return;
    uint32_t groups[kMaxClasses];
    spreadGroups(kNibbleGroups, chosen, groups);
    for (uint32_t c = 0, group = 0; c < classes_.size(); group += groups[c], ++c) {
        if (((chosen >> c) & 1) == 0)
            continue;
        const Grams& grams = classes_[c];
        // Grams alike share a group, so that its half-byte tables stay sparse: in the order of
        // their bytes, about three times fewer positions pass than with grams dealt out in turn.
        std::vector<std::string_view> alike;
        for (const Entry& entry : grams.entries)
            alike.push_back(pattern(entry.pattern).substr(entry.offset, grams.length));
        std::sort(alike.begin(), alike.end());
        for (size_t r = 0; r < alike.size(); ++r) {
            const auto gram = alike[r];
            const uint32_t bit = 1u << (group + r * groups[c] / alike.size());
            classNibbleGroups_[c] |= static_cast<uint16_t>(bit);
            const uint32_t set = bit >> 8 != 0;
            for (size_t k = 0; k < gram.size(); ++k) {
                const uint8_t b = static_cast<uint8_t>(gram[k]);
                nibbleTables_[k][0][set][b % 16] |= static_cast<uint8_t>(bit >> (8 * set));
                nibbleTables_[k][1][set][b / 16] |= static_cast<uint8_t>(bit >> (8 * set));
            }
        }
    }
    for (auto& halves : nibbleTables_)
        for (auto& sets : halves)
            for (auto& table : sets)
                std::memcpy(table + 16, table, 16);
    nibbleClasses_ = chosen;
    nibbleFiltered_ = chosen == (1u << classes_.size()) - 1;
}

// Files each string of the class under `stride` neighbouring grams, or returns false when one
// string has no such run. Eight-byte grams each tell two characters apart wherever they start;
// four-byte grams must each be nearly as rare as the string's rarest.
// (Moving the strings too short for the stride to a class of shorter grams was tried: their
// grams then pass so often that the candidates cost more than the probes saved.)
bool GramScanner::widen(const Keyed& keyed, uint32_t length, uint32_t stride, Keyed& wide) const
{
    wide.reserve(keyed.size() * stride);
    for (const auto& [id, off] : keyed) {
        const auto first = rareGrams(pattern(id), length, stride, length == kLongGram ? UINT32_MAX / 2 : 100);
        if (!first)
            return false;
        for (uint32_t k = 0; k < stride; ++k)
            wide.emplace_back(id, *first + k);
    }
    return true;
}

namespace {

// Sorts (hash << 32 | place) numbers whose places ascend, as std::sort would: a stable sort on
// the hash alone, in three counting passes, a third of the time with a hundred thousand grams.
void sortByHash(std::vector<uint64_t>& byHash)
{
    constexpr uint32_t kDigitBits = 11, kDigits = 1u << kDigitBits;
    if (byHash.size() < kDigits) {
        std::sort(byHash.begin(), byHash.end());
        return;
    }
    std::vector<uint64_t> other(byHash.size());
    std::vector<uint32_t> counts(kDigits);
    for (uint32_t shift = 32; shift < 64; shift += kDigitBits) {
        const auto digit = [&](uint64_t v) { return static_cast<uint32_t>(v >> shift) & (kDigits - 1); };
        std::fill(counts.begin(), counts.end(), 0);
        for (const uint64_t v : byHash)
            ++counts[digit(v)];
        for (uint32_t d = 0, sum = 0; d < kDigits; ++d)
            sum += std::exchange(counts[d], sum);
        for (const uint64_t v : byHash)
            other[counts[digit(v)]++] = v;
        byHash.swap(other);
    }
}

}  // namespace

void GramScanner::index(Grams& grams, const Keyed& keyed)
{
    // (hash, place in `keyed`) as one number: sorting these keeps strings of one hash in the
    // order they were filed, at a quarter of the memory of sorting the entries themselves.
    std::vector<uint64_t> byHash(keyed.size());
    for (size_t k = 0; k < keyed.size(); ++k) {
        const auto& [id, off] = keyed[k];
        byHash[k] = uint64_t{hashGram(loadGram(pattern(id).data() + off, grams.length))} << 32 | k;
    }
    sortByHash(byHash);
    const auto hashAt = [&](size_t k) { return static_cast<uint32_t>(byHash[k] >> 32); };

    // A few grams get a filter of sixteen words, which the vector scan keeps in two registers.
    grams.filterBits = byHash.size() <= kFewGrams                          ? kFewGramsFilterBits
                       : byHash.size() <= kSomeGrams && someInRegisters_ ? kSomeGramsFilterBits
                                                                          : bitsFor(byHash.size() * kFilterBitsPerGram, 10, 23);
    grams.filter.assign((size_t{1} << grams.filterBits) / 32, 0);
    grams.tableBits = bitsFor(byHash.size() * 2, 4, 30);
    grams.slots.assign(size_t{1} << grams.tableBits, Slot{0, kEmpty});
    grams.entries.reserve(byHash.size());
    const size_t slotMask = grams.slots.size() - 1;
    for (size_t k = 0; k < byHash.size(); ++k) {
        const uint32_t h = hashAt(k);
        const auto& [id, off] = keyed[static_cast<uint32_t>(byHash[k])];
        const auto p = pattern(id);
        Entry& entry = grams.entries.emplace_back(Entry{0, 0, id, off, static_cast<uint32_t>(p.size()), 0});
        std::memcpy(&entry.head, p.data(), std::min<size_t>(p.size(), 8));
        if (p.size() > 8)
            std::memcpy(&entry.tail, p.data() + p.size() - 8, 8);
        entry.last = k + 1 == byHash.size() || hashAt(k + 1) != h;
        if (k > 0 && hashAt(k - 1) == h)
            continue;
        const FilterBits f = filterBits(h, grams.filterBits);
        grams.filter[f.word] |= f.bits;
        size_t slot = h >> (32 - grams.tableBits);
        while (grams.slots[slot].first != kEmpty)
            slot = (slot + 1) & slotMask;
        grams.slots[slot] = {h, static_cast<uint32_t>(k)};
    }
}

void GramScanner::collect(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits) const
{
    ScanBudget unlimited{SIZE_MAX, SIZE_MAX};
    collect(text, from, to, hits, unlimited);
}

bool GramScanner::collect(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits,
                          ScanBudget& budget) const
{
    switch (classes_.size()) {
    case 0:
        return true;
    case 1:
        return scan<1>(text, from, to, hits, budget);
    case 2:
        return scan<2>(text, from, to, hits, budget);
    case 3:
        return scan<3>(text, from, to, hits, budget);
    case 4:
        return scan<4>(text, from, to, hits, budget);
    case 5:
        return scan<5>(text, from, to, hits, budget);
    case 6:
        return scan<6>(text, from, to, hits, budget);
    default:  // seven at most: gram lengths 1, 2 and 3 at stride one, 4 at one and two, 8 at one and four
        return scan<7>(text, from, to, hits, budget);
    }
}

template <size_t kClasses>
bool GramScanner::scan(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits, ScanBudget& budget) const
{
    constexpr size_t classes = kClasses;  // so that the loops over classes unroll
    struct Probe {  // locals, so that they stay in registers
        const uint32_t* filter;
        uint64_t mask;
        uint32_t filterLog;
        uint32_t length;
        size_t strideMask;
    } probes[kClasses];
    for (size_t c = 0; c < classes; ++c)
        probes[c] = {classes_[c].filter.data(), classes_[c].mask, classes_[c].filterBits, classes_[c].length,
                     classes_[c].stride - size_t{1}};
    const char* t = text.data();
    Batch batch;
    batch.left = budget;
    bool within = true;
    const auto probe = [&](size_t c, size_t at, uint64_t gram) {
        const uint32_t h = hashGram(gram & probes[c].mask);
        const FilterBits f = filterBits(h, probes[c].filterLog);
        if ((probes[c].filter[f.word] & f.bits) == f.bits) {
            if (batch.size == Batch::kCapacity)  // the vector loop may leave it full
                within = verify(batch, text, hits);
            batch.items[batch.size++] = {at, h, static_cast<uint32_t>(c), 0};
        }
    };
    to = std::min(to, text.size());
    const size_t wide = std::min(to, text.size() >= 8 ? text.size() - 7 : 0);
    // A class probes only the positions that are multiples of its stride, counted from the start
    // of the text: a scan in pieces probes the same ones.
    const auto plain = [&](size_t at, size_t end) {
        for (; at < std::min(end, wide) && within; ++at) {
            const uint64_t gram = loadGram(t + at, 8);
            for (size_t c = 0; c < classes; ++c)
                if ((at & probes[c].strideMask) == 0)
                    probe(c, at, gram);
        }
        for (; at < end && within; ++at)
            for (size_t c = 0; c < classes; ++c)
                if ((at & probes[c].strideMask) == 0 && at + probes[c].length <= text.size())
                    probe(c, at, loadGram(t + at, probes[c].length));
    };
    size_t at = from;
    if (vectors.load(std::memory_order_relaxed) && from < to) {
        const bool halves = nibbleClasses_ != 0 && byteHashes.load(std::memory_order_relaxed);
        if (strided_) {
            at = std::min(to, (from + kWideStride - 1) / kWideStride * kWideStride);
            plain(from, at);
            if (within)
                at = scanAvx2Strided<kClasses>(text, at, to, batch, hits);
        } else if (byteFiltered_ && wideVectors.load(std::memory_order_relaxed) && byteHashes.load(std::memory_order_relaxed)) {
            at = byteHashesWide_ ? scanBytes<kClasses, true>(text, at, to, batch, hits)
                                 : scanBytes<kClasses, false>(text, at, to, batch, hits);
        } else if (wideVectors.load(std::memory_order_relaxed) &&
                   (inRegisters_ || (halves && !nibbleFiltered_))) {
            at = scanAvx512<kClasses>(text, at, to, batch, hits);
        } else if (halves) {
            at = nibbleFiltered_ ? scanNibbles<kClasses>(text, at, to, batch, hits)
                                 : scanMixed<kClasses>(text, at, to, batch, hits);
        } else {
            at = scanAvx2<kClasses>(text, at, to, batch, hits);
        }
        within = within && at != kStopped;
    }
    if (within)
        plain(at, to);
    within = within && verify(batch, text, hits);
    budget = batch.left;
    return within;
}

namespace {

// Bit k of an 8-bit mask moved to bit k * stride.
uint32_t spreadBits(unsigned bits, uint32_t stride)
{
    static constexpr auto spread = [] {
        std::array<std::array<uint32_t, 256>, 3> table{};
        for (unsigned m = 0; m < 256; ++m)
            for (unsigned k = 0; k < 8; ++k)
                if ((m >> k) & 1) {
                    table[0][m] |= 1u << k;
                    table[1][m] |= 1u << (2 * k);
                    table[2][m] |= 1u << (4 * k);
                }
        return table;
    }();
    return spread[static_cast<size_t>(std::countr_zero(stride))][bits];
}

// What the eight-lane loops test a class's hashes with, set up once per scan.
struct Avx2Filter {
    __m256i mask;                   // of the gram's bytes
    __m128i shift;                  // from a hash to its filter word
    const int* words;
    __m256i lowWords, highWords;    // a filter of few grams, held in registers
    bool few;
    bool whole;                     // eight-byte grams
    bool gather;                    // else a load per lane
};

template <typename Grams>
__attribute__((target("avx2"))) inline Avx2Filter avx2Filter(const Grams& grams, bool gather)
{
    Avx2Filter f{};
    f.gather = gather;
    f.mask = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(grams.mask)));
    f.shift = _mm_cvtsi32_si128(static_cast<int>(32 - (grams.filterBits - 5)));
    f.words = reinterpret_cast<const int*>(grams.filter.data());
    f.few = grams.filterBits == kFewGramsFilterBits;
    if (f.few) {
        f.lowWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.words));
        f.highWords = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f.words + 8));
    }
    f.whole = grams.length == 8;
    return f;
}

template <size_t kClasses, class Classes>
__attribute__((target("avx2"))) inline void avx2Filters(const Classes& classes, Avx2Filter (&filters)[kClasses])
{
    const bool gather = gathersNow();
    for (size_t c = 0; c < kClasses; ++c)
        filters[c] = avx2Filter(classes[c], gather);
}

__attribute__((target("avx2"), always_inline)) inline __m256i loadEach(const int* words, __m256i word)
{
    alignas(32) uint32_t at[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(at), word);
    return _mm256_setr_epi32(words[at[0]], words[at[1]], words[at[2]], words[at[3]], words[at[4]], words[at[5]],
                             words[at[6]], words[at[7]]);
}

// The lanes of eight gram hashes whose two filter bits are both set: the words read from two
// registers for a filter of few grams, else gathered or loaded one by one.
__attribute__((target("avx2"), always_inline)) inline unsigned passingLanes(__m256i h, const Avx2Filter& f)
{
    const __m256i word = _mm256_srl_epi32(h, f.shift);
    const __m256i words =
        f.few      ? _mm256_castps_si256(
                    _mm256_blendv_ps(_mm256_castsi256_ps(_mm256_permutevar8x32_epi32(f.lowWords, word)),
                                     _mm256_castsi256_ps(_mm256_permutevar8x32_epi32(f.highWords, word)),
                                     _mm256_castsi256_ps(_mm256_slli_epi32(word, 28))))  // words 8..15: the high one
        : f.gather ? _mm256_i32gather_epi32(f.words, word, 4)
                   : loadEach(f.words, word);
    const __m256i low5 = _mm256_set1_epi32(31);
    const __m256i mixed = _mm256_mullo_epi32(h, _mm256_set1_epi32(static_cast<int>(kBitMultiplier)));
    // Each bit wanted goes to the sign, which movemask collects.
    const __m256i liftedA = _mm256_sllv_epi32(words, _mm256_andnot_si256(_mm256_srli_epi32(mixed, 27), low5));
    const __m256i liftedB = _mm256_sllv_epi32(words, _mm256_andnot_si256(_mm256_srli_epi32(mixed, 22), low5));
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_and_si256(liftedA, liftedB))));
}

// Hashes the grams at eight positions from sixteen bytes loaded into both halves of a register.
struct EightGrams {
    __m256i lowSpread, highSpread;  // lane k gets bytes k .. k + 3, or k + 4 .. k + 7
    __m256i lowMultiplier, highMultiplier;
};

__attribute__((target("avx2"))) inline EightGrams eightGrams()
{
    const __m256i lowSpread = _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6,  //
                                               4, 5, 6, 7, 5, 6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10);
    return {lowSpread, _mm256_add_epi8(lowSpread, _mm256_set1_epi8(4)),
            _mm256_set1_epi32(static_cast<int>(kLowMultiplier)), _mm256_set1_epi32(static_cast<int>(kHighMultiplier))};
}

// `low`: the bytes spread by lowSpread, shared by every class.
__attribute__((target("avx2"), always_inline)) inline __m256i hashEight(const EightGrams& g, __m256i bytes, __m256i low,
                                                                       const Avx2Filter& f)
{
    const __m256i h = _mm256_mullo_epi32(_mm256_and_si256(low, f.mask), g.lowMultiplier);
    return f.whole ? _mm256_xor_si256(h, _mm256_mullo_epi32(_mm256_shuffle_epi8(bytes, g.highSpread), g.highMultiplier))
                   : h;
}

__attribute__((target("avx2"))) inline __m256i load(const char* lowHalf, const char* highHalf)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(lowHalf))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(highHalf)), 1);
}

__attribute__((target("avx2"), always_inline)) inline __m256i load(const uint8_t* table)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(table));
}

// The classes tested on the halves of their grams' bytes, set up once per scan.
template <size_t kClasses>
struct HalfByteTest {
    const uint8_t (*tables)[2][2][32];  // [byte][low, high half][groups 0-7, 8-15]
    __m256i groups[kClasses][2];
    int classOf[5] = {-1, -1, -1, -1, -1};  // by gram length
    uint32_t longest = 0;
};

template <size_t kClasses, class Classes>
__attribute__((target("avx2"))) HalfByteTest<kClasses> halfByteTest(const Classes& classes, uint32_t chosen,
                                                                     const uint16_t* classGroups,
                                                                     const uint8_t (*tables)[2][2][32])
{
    HalfByteTest<kClasses> test{tables, {}};
    for (size_t c = 0; c < kClasses; ++c) {
        for (uint32_t set = 0; set < 2; ++set)
            test.groups[c][set] = _mm256_set1_epi8(static_cast<char>(classGroups[c] >> (8 * set)));
        if ((chosen >> c) & 1) {
            test.classOf[classes[c].length] = static_cast<int>(c);
            test.longest = std::max(test.longest, classes[c].length);
        }
    }
    return test;
}

// Which of the thirty-two positions from `at` pass each class of the test: bit k for at + k.
template <size_t kClasses, typename Mask>
__attribute__((target("avx2"), always_inline)) inline void passHalfBytes(const HalfByteTest<kClasses>& test,
                                                                        const char* at, Mask (&passed)[kClasses],
                                                                        Mask& any)
{
    const __m256i low = _mm256_set1_epi8(0x0F);
    __m256i all[2];
    for (uint32_t k = 0; k < 4 && k < test.longest; ++k) {  // the grams' first k + 1 bytes
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + k));
        const __m256i lowHalves = _mm256_and_si256(bytes, low);
        const __m256i highHalves = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), low);
        for (uint32_t set = 0; set < 2; ++set) {
            const __m256i y = _mm256_and_si256(_mm256_shuffle_epi8(load(test.tables[k][0][set]), lowHalves),
                                               _mm256_shuffle_epi8(load(test.tables[k][1][set]), highHalves));
            all[set] = k == 0 ? y : _mm256_and_si256(all[set], y);
        }
        if (const int c = test.classOf[k + 1]; c >= 0) {
            const __m256i in = _mm256_or_si256(_mm256_and_si256(all[0], test.groups[c][0]),
                                               _mm256_and_si256(all[1], test.groups[c][1]));
            passed[c] = ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(in, _mm256_setzero_si256())));
            any |= passed[c];
        }
    }
}

}  // namespace

// Thirty-two positions at a time, from a multiple of the widest stride, when a class probes
// fewer than all: each class hashes the
// grams at the positions it probes, eight to a vector, and tests their filter bits. Returns where
// the plain loop takes over, or kStopped when the budget ran out.
template <size_t kClasses>
__attribute__((target("avx2"))) size_t GramScanner::scanAvx2Strided(std::string_view text, size_t from, size_t to,
                                                                     Batch& batch, std::vector<Hit>& hits) const
{
    constexpr size_t classes = kClasses;
    constexpr size_t kBlock = 8 * kWideStride;
    const __m256i lowMultiplier = _mm256_set1_epi32(static_cast<int>(kLowMultiplier));
    const __m256i highMultiplier = _mm256_set1_epi32(static_cast<int>(kHighMultiplier));
    __m256i spreads[kClasses];  // lane k gathers bytes k * stride .. + 3 of its half's load
    Avx2Filter filters[kClasses];
    const bool gather = gathersNow();
    uint32_t strides[kClasses], strideShifts[kClasses];
    for (size_t c = 0; c < classes; ++c) {
        const uint32_t stride = classes_[c].stride;
        alignas(32) uint8_t spread[32];
        for (uint32_t k = 0; k < 32; ++k)
            spread[k] = static_cast<uint8_t>((k % 16) / 4 * stride + k % 4);
        spreads[c] = _mm256_load_si256(reinterpret_cast<const __m256i*>(spread));
        filters[c] = avx2Filter(classes_[c], gather);
        strides[c] = stride;
        strideShifts[c] = static_cast<uint32_t>(std::countr_zero(stride));
    }
    const char* t = text.data();
    size_t at = from;
    alignas(32) uint32_t hashes[kClasses][kBlock];
    // The last load of a block ends 48 bytes on (the eight-byte grams of stride one).
    for (; at + 48 <= text.size() && at + kBlock <= to; at += kBlock) {
        uint32_t passed[kClasses], any = 0;
        for (size_t c = 0; c < classes; ++c) {
            const uint32_t stride = strides[c];
            uint32_t bits = 0;
            for (uint32_t v = 0; v < kWideStride / stride; ++v) {
                const char* base = t + at + v * 8 * stride;
                __m256i h = _mm256_mullo_epi32(
                    _mm256_and_si256(_mm256_shuffle_epi8(load(base, base + 4 * stride), spreads[c]), filters[c].mask),
                    lowMultiplier);
                if (filters[c].whole)
                    h = _mm256_xor_si256(h, _mm256_mullo_epi32(_mm256_shuffle_epi8(load(base + 4, base + 4 * stride + 4),
                                                                                   spreads[c]),
                                                               highMultiplier));
                _mm256_store_si256(reinterpret_cast<__m256i*>(hashes[c] + 8 * v), h);
                const unsigned lanes = passingLanes(h, filters[c]);
                if (lanes != 0)
                    bits |= spreadBits(lanes, stride) << (v * 8 * stride);
            }
            passed[c] = bits;
            any |= bits;
        }
        if (any == 0)
            continue;
        if (!queue<kClasses, kBlock>(batch, text, hits, at, any, passed, hashes, strideShifts))
            return kStopped;
    }
    return at;
}

// Queues the positions of a vector block that passed a filter, in order, each class's after the
// classes before it; first verifies the batch when it might overflow. False when the budget ran
// out. Lane k of a class probed at a stride holds the position k << its shift.
template <size_t kClasses, size_t kLanes>
bool GramScanner::queue(Batch& batch, std::string_view text, std::vector<Hit>& hits, size_t at, uint32_t any,
                        const uint32_t (&passed)[kClasses], const uint32_t (&hashes)[kClasses][kLanes],
                        const uint32_t* strideShifts) const
{
    if (batch.size + kLanes * kClasses > Batch::kCapacity && !verify(batch, text, hits))
        return false;
    for (; any != 0; any &= any - 1) {
        const unsigned k = static_cast<unsigned>(__builtin_ctz(any));
        for (size_t c = 0; c < kClasses; ++c)
            if ((passed[c] >> k) & 1)
                batch.items[batch.size++] = {at + k, hashes[c][strideShifts ? k >> strideShifts[c] : k],
                                             static_cast<uint32_t>(c), 0};
    }
    return true;
}

// Eight positions at a time: their grams are hashed in one vector and the filter bits gathered.
// Returns where the plain loop takes over, or kStopped when the budget ran out.
template <size_t kClasses>
__attribute__((target("avx2"))) size_t GramScanner::scanAvx2(std::string_view text, size_t from, size_t to,
                                                              Batch& batch, std::vector<Hit>& hits) const
{
    constexpr size_t classes = kClasses;
    const EightGrams grams = eightGrams();
    Avx2Filter filters[kClasses];
    avx2Filters(classes_, filters);
    const char* t = text.data();
    size_t at = from;
    alignas(32) uint32_t hashes[kClasses][8];
    for (; at + 16 <= text.size() && at + 8 <= to; at += 8) {
        const __m256i bytes =
            _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + at)));
        const __m256i low = _mm256_shuffle_epi8(bytes, grams.lowSpread);
        uint32_t passed[kClasses], any = 0;
        for (size_t c = 0; c < classes; ++c) {
            const __m256i h = hashEight(grams, bytes, low, filters[c]);
            _mm256_store_si256(reinterpret_cast<__m256i*>(hashes[c]), h);
            passed[c] = passingLanes(h, filters[c]);
            any |= passed[c];
        }
        if (any == 0)
            continue;
        if (!queue<kClasses, 8>(batch, text, hits, at, any, passed, hashes, nullptr))
            return kStopped;
    }
    return at;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"  // in the compiler's own 512-bit intrinsics
// Sixteen positions at a time, every position: as the eight-lane loop, with the bytes of each
// lane's gram picked from anywhere in the load and a filter of few grams in one register; the
// classes of few short grams first tested on their bytes' halves, thirty-two positions at a time,
// as in scanMixed.
template <size_t kClasses>
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) size_t GramScanner::scanAvx512(std::string_view text,
                                                                                       size_t from, size_t to,
                                                                                       Batch& batch,
                                                                                       std::vector<Hit>& hits) const
{
    constexpr size_t classes = kClasses;
    alignas(64) uint8_t spread[64];  // lane k gets bytes k .. k + 3
    for (uint32_t k = 0; k < 64; ++k)
        spread[k] = static_cast<uint8_t>(k / 4 + k % 4);
    const __m512i lowSpread = _mm512_load_si512(spread);
    const __m512i highSpread = _mm512_add_epi8(lowSpread, _mm512_set1_epi8(4));
    const __m512i lowMultiplier = _mm512_set1_epi32(static_cast<int>(kLowMultiplier));
    const __m512i highMultiplier = _mm512_set1_epi32(static_cast<int>(kHighMultiplier));
    const __m512i bitMultiplier = _mm512_set1_epi32(static_cast<int>(kBitMultiplier));
    const __m512i one = _mm512_set1_epi32(1);
    __m512i masks[kClasses], registers[kClasses][8];  // the filters of few or some grams
    __m128i shifts[kClasses];
    const int* filters[kClasses];
    bool few[kClasses], some[kClasses], whole[kClasses];
    for (size_t c = 0; c < classes; ++c) {
        masks[c] = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(classes_[c].mask)));
        shifts[c] = _mm_cvtsi32_si128(static_cast<int>(32 - (classes_[c].filterBits - 5)));
        filters[c] = reinterpret_cast<const int*>(classes_[c].filter.data());
        few[c] = classes_[c].filterBits == kFewGramsFilterBits;
        some[c] = classes_[c].filterBits == kSomeGramsFilterBits;
        for (size_t k = 0; k < 8; ++k)
            registers[c][k] = few[c] || some[c] ? _mm512_loadu_si512(filters[c] + 16 * (few[c] ? 0 : k))
                                                : _mm512_setzero_si512();
        whole[c] = classes_[c].length == 8;
    }
    const uint32_t chosen = byteHashes.load(std::memory_order_relaxed) ? nibbleClasses_ : 0;
    const auto test = halfByteTest<kClasses>(classes_, chosen, classNibbleGroups_, nibbleTables_);
    const char* t = text.data();
    size_t at = from;
    alignas(64) uint32_t hashes[kClasses][16];
    for (; at + 48 <= text.size() && at + 32 <= to; at += 32) {
        uint32_t halves[kClasses] = {}, someHalves = 0;
        if (chosen != 0)
            passHalfBytes(test, t + at, halves, someHalves);
        for (uint32_t v = 0; v < 2; ++v) {
            const size_t sixteen = at + 16 * v;
            const __m512i bytes =
                _mm512_castsi256_si512(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t + sixteen)));
            uint32_t passed[kClasses], any = 0;
            for (size_t c = 0; c < classes; ++c) {
                // A class tested on half-bytes is hashed only where some of its positions passed.
                const uint32_t maybe = (chosen >> c) & 1 ? (halves[c] >> (16 * v)) & 0xFFFF : 0xFFFF;
                passed[c] = 0;
                if (maybe == 0)
                    continue;
                __m512i h = _mm512_mullo_epi32(_mm512_and_si512(_mm512_permutexvar_epi8(lowSpread, bytes), masks[c]),
                                               lowMultiplier);
                if (whole[c])
                    h = _mm512_xor_si512(h,
                                         _mm512_mullo_epi32(_mm512_permutexvar_epi8(highSpread, bytes), highMultiplier));
                _mm512_store_si512(hashes[c], h);
                const __m512i word = _mm512_srl_epi32(h, shifts[c]);
                __m512i words;
                if (few[c]) {
                    words = _mm512_permutexvar_epi32(word, registers[c][0]);
                } else if (some[c]) {  // each pair of registers holds 32 words
                    const auto* r = registers[c];
                    const __mmask16 odd = _mm512_test_epi32_mask(word, _mm512_set1_epi32(32));
                    const __m512i low = _mm512_mask_blend_epi32(odd, _mm512_permutex2var_epi32(r[0], word, r[1]),
                                                                _mm512_permutex2var_epi32(r[2], word, r[3]));
                    const __m512i high = _mm512_mask_blend_epi32(odd, _mm512_permutex2var_epi32(r[4], word, r[5]),
                                                                 _mm512_permutex2var_epi32(r[6], word, r[7]));
                    words = _mm512_mask_blend_epi32(_mm512_test_epi32_mask(word, _mm512_set1_epi32(64)), low, high);
                } else {
                    words = _mm512_i32gather_epi32(word, filters[c], 4);
                }
                const __m512i mixed = _mm512_mullo_epi32(h, bitMultiplier);
                const __m512i wanted = _mm512_or_si512(
                    _mm512_sllv_epi32(one, _mm512_srli_epi32(mixed, 27)),
                    _mm512_sllv_epi32(one, _mm512_and_si512(_mm512_srli_epi32(mixed, 22), _mm512_set1_epi32(31))));
                passed[c] = _mm512_cmpeq_epi32_mask(_mm512_and_si512(words, wanted), wanted) & maybe;
                any |= passed[c];
            }
            if (any != 0 && !queue<kClasses, 16>(batch, text, hits, sixteen, any, passed, hashes, nullptr))
                return kStopped;
        }
    }
    return at;
}

namespace {

// The groups whose grams have the hash of each position, from a table of 128 or 256 bytes: its
// low half takes hashes up to 127, the high half the rest.
template <bool kWideHashes>
__attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline __m512i groupsOf(const __m512i* table,
                                                                                             __m512i h)
{
    const __m512i low = _mm512_permutex2var_epi8(table[0], h, table[1]);
    if constexpr (!kWideHashes)
        return low;
    else
        return _mm512_mask_blend_epi8(_mm512_movepi8_mask(h), low, _mm512_permutex2var_epi8(table[2], h, table[3]));
}

// Of the lanes given, those whose hash passes the class's whole filter.
template <class Grams>
__attribute__((target("avx512f"), always_inline)) inline uint32_t confirmLanes(uint32_t lanes, __m512i h, const Grams& grams)
{
    const __m512i word = _mm512_srl_epi32(h, _mm_cvtsi32_si128(static_cast<int>(32 - (grams.filterBits - 5))));
    const __m512i words = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), static_cast<__mmask16>(lanes), word,
                                                      grams.filter.data(), 4);
    const __m512i mixed = _mm512_mullo_epi32(h, _mm512_set1_epi32(static_cast<int>(kBitMultiplier)));
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i wanted = _mm512_or_si512(_mm512_sllv_epi32(one, _mm512_srli_epi32(mixed, 27)),
                                           _mm512_sllv_epi32(one, _mm512_and_si512(_mm512_srli_epi32(mixed, 22),
                                                                                   _mm512_set1_epi32(31))));
    return lanes & _mm512_cmpeq_epi32_mask(_mm512_and_si512(words, wanted), wanted);
}

template <class Grams>
bool passesFilter(const Grams& grams, uint32_t hash)
{
    const FilterBits f = filterBits(hash, grams.filterBits);
    return (grams.filter[f.word] & f.bits) == f.bits;
}

}  // namespace

// Sixty-four positions at a time, each class tested on its byte hashes (see byteFiltered_); a
// position that passes them and the class's own filter is queued. With hashes of eight bits the
// largest class's positions wait for that test (Pending) while no other class's pass. Returns
// where the plain loop takes over, or kStopped when the budget ran out.
template <size_t kClasses, bool kWideHashes>
__attribute__((target("avx512f,avx512bw,avx512vbmi,gfni"))) size_t GramScanner::scanBytes(std::string_view text,
                                                                                            size_t from, size_t to,
                                                                                            Batch& batch,
                                                                                            std::vector<Hit>& hits) const
{
    constexpr size_t classes = kClasses;
    constexpr size_t kQuarters = kWideHashes ? 4 : 2;  // of a table, 64 bytes to a register
    constexpr size_t kHashes = kWideHashes ? kWideHashCount : kNarrowHashCount;
    __m512i tables[kHashes][kQuarters], matrices[kHashes][4];
    for (size_t j = 0; j < kHashes; ++j) {
        for (size_t q = 0; q < kQuarters; ++q)
            tables[j][q] = _mm512_load_si512(byteTables_[j] + 64 * q);
        for (size_t k = 0; k < 4; ++k)
            matrices[j][k] = _mm512_set1_epi64(static_cast<long long>(kByteMatrices[j][k]));
    }
    __m512i groups[kClasses];
    int classOf[5] = {-1, -1, -1, -1, -1};  // by gram length
    for (size_t c = 0; c < classes; ++c) {
        groups[c] = _mm512_set1_epi8(static_cast<char>(classGroups_[c]));
        classOf[classes_[c].length] = static_cast<int>(c);
    }
    const uint32_t largest = kWideHashes ? byteLargest_ : UINT32_MAX;
    const __m512i lanes = _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    Pending pending;
    size_t base = pending.base = from;
    uint32_t waitingCount = 0;  // in a register: the stores below might be to pending.size

    const uint32_t longest = classes_[0].length;
    const char* t = text.data();
    size_t at = from;
    for (; at + 64 + 3 <= text.size() && at + 64 <= to; at += 64) {
        uint64_t passed[kClasses], any = 0, coarse = 0;
        __m512i h[kHashes];
        for (uint32_t k = 0; k < 4 && k < longest; ++k) {  // the hashes of the grams' first k + 1 bytes
            const __m512i bytes = _mm512_loadu_si512(t + at + k);
            for (size_t j = 0; j < kHashes; ++j) {
                const __m512i y = _mm512_gf2p8affine_epi64_epi8(bytes, matrices[j][k], 0);
                h[j] = k == 0 ? y : _mm512_xor_si512(h[j], y);
            }
            if (const int c = classOf[k + 1]; c >= 0) {
                __m512i in = groupsOf<kWideHashes>(tables[0], h[0]);
                for (size_t j = 1; j < kHashes; ++j)
                    in = _mm512_and_si512(in, groupsOf<kWideHashes>(tables[j], h[j]));
                const uint64_t passing = _mm512_test_epi8_mask(in, groups[c]);
                if (static_cast<uint32_t>(c) == largest) {
                    coarse = passing;
                    passed[c] = 0;
                } else {
                    passed[c] = passing;
                    any |= passing;
                }
            }
        }
        if constexpr (kWideHashes) {
            if (any == 0) {  // the largest class alone: its positions wait, whether there are any or not
                if (at - base > Pending::kFarthest) {
                    pending.size = waitingCount;
                    waitingCount = 0;
                    if (!flushPending(pending, largest, batch, text, hits))
                        return kStopped;
                    pending.base = base = at;
                }
                for (uint32_t q = 0; q < 4; ++q) {
                    const __mmask16 waiting = static_cast<__mmask16>(coarse >> (16 * q));
                    const __m512i position =
                        _mm512_add_epi32(lanes, _mm512_set1_epi32(static_cast<int>(at + 16 * q - base)));
                    _mm512_storeu_si512(pending.lanes + waitingCount, _mm512_maskz_compress_epi32(waiting, position));
                    waitingCount += static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(waiting)));
                }
                if (waitingCount >= Pending::kFull) {
                    pending.size = waitingCount;
                    if (!confirmPending(pending, largest, batch, text, hits))
                        return kStopped;
                    waitingCount = pending.size;
                }
                continue;
            }
            // Positions queue in order: those waiting lie before this block.
            pending.size = waitingCount;
            waitingCount = 0;
            if (!flushPending(pending, largest, batch, text, hits))
                return kStopped;
            passed[largest] = coarse;
            any |= coarse;
        }
        if (!queueOnFilters<kClasses>(batch, text, hits, at, any, passed))
            return kStopped;
    }
    if constexpr (kWideHashes) {
        pending.size = waitingCount;
        if (!flushPending(pending, largest, batch, text, hits))
            return kStopped;
    }
    return at;
}

// Thirty-two positions at a time, each class tested on the halves of its grams' bytes (see
// nibbleFiltered_); a position that passes them and the class's own filter is queued. Returns
// where the plain loop takes over, or kStopped when the budget ran out.
template <size_t kClasses>
__attribute__((target("avx2"))) size_t GramScanner::scanNibbles(std::string_view text, size_t from, size_t to,
                                                                 Batch& batch, std::vector<Hit>& hits) const
{
    const auto test = halfByteTest<kClasses>(classes_, nibbleClasses_, classNibbleGroups_, nibbleTables_);
    const char* t = text.data();
    size_t at = from;
    for (; at + 32 + 3 <= text.size() && at + 32 <= to; at += 32) {
        uint64_t passed[kClasses] = {}, any = 0;
        passHalfBytes(test, t + at, passed, any);
        if (any != 0 && !queueOnFilters<kClasses>(batch, text, hits, at, any, passed))
            return kStopped;
    }
    return at;
}

// Every position: the classes of few short grams are tested on their bytes' halves thirty-two
// positions at a time, as in scanNibbles; the others hashed and tested on their filters eight
// at a time, as in scanAvx2. Returns where the plain loop takes over, or kStopped when the
// budget ran out.
template <size_t kClasses>
__attribute__((target("avx2"))) size_t GramScanner::scanMixed(std::string_view text, size_t from, size_t to,
                                                               Batch& batch, std::vector<Hit>& hits) const
{
    constexpr size_t classes = kClasses;
    const EightGrams grams = eightGrams();
    const uint32_t chosen = nibbleClasses_;
    const auto test = halfByteTest<kClasses>(classes_, chosen, classNibbleGroups_, nibbleTables_);
    Avx2Filter filters[kClasses];
    avx2Filters(classes_, filters);
    const char* t = text.data();
    size_t at = from;
    alignas(32) uint32_t hashes[kClasses][8];
    // The last load of a block, of sixteen bytes, starts 24 bytes on.
    for (; at + 40 <= text.size() && at + 32 <= to; at += 32) {
        uint32_t halves[kClasses] = {}, some = 0;
        passHalfBytes(test, t + at, halves, some);
        for (uint32_t v = 0; v < 4; ++v) {
            const size_t eight = at + 8 * v;
            const __m256i bytes = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t + eight)));
            const __m256i low = _mm256_shuffle_epi8(bytes, grams.lowSpread);
            uint32_t passed[kClasses], any = 0;
            for (size_t c = 0; c < classes; ++c) {
                // A class tested on half-bytes is hashed only where some of its positions passed.
                const uint32_t maybe = (chosen >> c) & 1 ? (halves[c] >> (8 * v)) & 0xFF : 0xFF;
                passed[c] = 0;
                if (maybe != 0) {
                    const __m256i h = hashEight(grams, bytes, low, filters[c]);
                    _mm256_store_si256(reinterpret_cast<__m256i*>(hashes[c]), h);
                    passed[c] = passingLanes(h, filters[c]) & maybe;
                }
                any |= passed[c];
            }
            if (any != 0 && !queue<kClasses, 8>(batch, text, hits, eight, any, passed, hashes, nullptr))
                return kStopped;
        }
    }
    return at;
}

// Queues the positions from `at` that passed a class's byte hashes and then its own filter, in
// order. False when the budget ran out.
template <size_t kClasses>
bool GramScanner::queueOnFilters(Batch& batch, std::string_view text, std::vector<Hit>& hits, size_t at, uint64_t any,
                                 const uint64_t (&passed)[kClasses]) const
{
    for (; any != 0; any &= any - 1) {
        const unsigned k = static_cast<unsigned>(std::countr_zero(any));
        for (size_t c = 0; c < kClasses; ++c) {
            if (((passed[c] >> k) & 1) == 0)
                continue;
            const Grams& grams = classes_[c];
            const uint32_t hash = hashGram(loadGram(text.data() + at + k, 4) & grams.mask);
            if (passesFilter(grams, hash) && !push(batch, text, hits, {at + k, hash, static_cast<uint32_t>(c), 0}))
                return false;
        }
    }
    return true;
}

bool GramScanner::push(Batch& batch, std::string_view text, std::vector<Hit>& hits, const Candidate& candidate) const
{
    if (batch.size == Batch::kCapacity && !verify(batch, text, hits))
        return false;
    batch.items[batch.size++] = candidate;
    return true;
}

// The positions waiting, sixteen at a time: their grams gathered from the text, hashed and
// tested on the class's filter; those that pass are queued, the fewer than sixteen left move up.
__attribute__((target("avx512f,avx512bw"))) bool GramScanner::confirmPending(Pending& pending, uint32_t c, Batch& batch,
                                                                             std::string_view text,
                                                                             std::vector<Hit>& hits) const
{
    const Grams& grams = classes_[c];
    const char* base = text.data() + pending.base;
    const __m512i mask = _mm512_set1_epi32(static_cast<int>(static_cast<uint32_t>(grams.mask)));
    const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(kLowMultiplier));
    uint32_t done = 0;
    for (; done + 16 <= pending.size; done += 16) {
        const __m512i offsets = _mm512_load_si512(pending.lanes + done);
        const __m512i gram = _mm512_and_si512(_mm512_i32gather_epi32(offsets, base, 1), mask);
        alignas(64) uint32_t hashes[16];
        const __m512i h = _mm512_mullo_epi32(gram, multiplier);  // hashGram of a gram of four bytes at most
        _mm512_store_si512(hashes, h);
        for (uint32_t passed = confirmLanes(0xFFFF, h, grams); passed != 0; passed &= passed - 1) {
            const unsigned k = static_cast<unsigned>(std::countr_zero(passed));
            if (!push(batch, text, hits, {pending.base + pending.lanes[done + k], hashes[k], c, 0}))
                return false;
        }
    }
    pending.size -= done;
    _mm512_store_si512(pending.lanes, _mm512_load_si512(pending.lanes + done));
    return true;
}
#pragma GCC diagnostic pop

// All the positions waiting, one at a time.
bool GramScanner::flushPending(Pending& pending, uint32_t c, Batch& batch, std::string_view text,
                               std::vector<Hit>& hits) const
{
    const Grams& grams = classes_[c];
    for (uint32_t k = 0; k < pending.size; ++k) {
        const size_t at = pending.base + pending.lanes[k];
        const uint32_t hash = hashGram(loadGram(text.data() + at, 4) & grams.mask);
        if (passesFilter(grams, hash) && !push(batch, text, hits, {at, hash, c, 0}))
            return false;
    }
    pending.size = 0;
    return true;
}

// The positions that passed a filter: look their grams up, then compare the strings filed
// under them. Each step is done for the whole batch before the next, so that the reads it
// needs are already on their way.
bool GramScanner::verify(Batch& batch, std::string_view text, std::vector<Hit>& hits) const
{
    const auto items = std::span(batch.items, batch.size);
    for (Candidate& c : items) {
        const Grams& grams = classes_[c.grams];
        c.first = c.hash >> (32 - grams.tableBits);
        __builtin_prefetch(&grams.slots[c.first]);
    }
    for (Candidate& c : items) {
        const Grams& grams = classes_[c.grams];
        const size_t slotMask = grams.slots.size() - 1;
        size_t index = c.first;
        Slot slot;
        while ((slot = grams.slots[index]).first != kEmpty && slot.hash != c.hash)
            index = (index + 1) & slotMask;
        c.first = slot.first;
        if (slot.first != kEmpty)
            __builtin_prefetch(&grams.entries[slot.first]);
    }
    batch.size = 0;
    ScanBudget left = batch.left;  // a local, not reread after every hit stored
    for (const Candidate& c : items) {
        if (c.first == kEmpty)
            continue;
        for (const Entry* e = &classes_[c.grams].entries[c.first];; ++e) {
            if (c.at >= e->offset && matches(*e, text, c.at - e->offset)) {
                if (left.hits == 0 || left.covered < e->length)
                    return false;
                --left.hits;
                left.covered -= e->length;
                hits.push_back({c.at, c.at - e->offset, e->pattern});
            }
            if (e->last)
                break;
        }
    }
    batch.left = left;
    return true;
}

bool GramScanner::matches(const Entry& entry, std::string_view text, size_t start) const
{
    const size_t room = text.size() - start;
    if (room < entry.length)
        return false;
    const char* at = text.data() + start;
    if (room < 8)
        return std::memcmp(at, patterns_[entry.pattern].data(), entry.length) == 0;
    uint64_t head;
    std::memcpy(&head, at, 8);
    if (entry.length < 8)
        return ((head ^ entry.head) & ((uint64_t{1} << (8 * entry.length)) - 1)) == 0;
    if (head != entry.head)
        return false;
    if (entry.length == 8)
        return true;
    uint64_t tail;
    std::memcpy(&tail, at + entry.length - 8, 8);
    return tail == entry.tail &&
           (entry.length <= 16 || std::memcmp(at + 8, patterns_[entry.pattern].data() + 8, entry.length - 16) == 0);
}

}  // namespace kawarin
