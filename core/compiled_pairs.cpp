#include "compiled_pairs.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "boundary_check.h"

namespace kawarin {
namespace {

// Whether `hay` holds `needle`. List texts are short: a loop that tests a byte before comparing
// costs less than the library's search, which calls memchr and memcmp for each place.
bool holds(std::string_view hay, std::string_view needle)
{
    if (needle.empty())
        return true;
    for (size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (hay[i] == needle[0] && hay.substr(i, needle.size()) == needle)
            return true;
    return false;
}

// Whether an occurrence of `search` can meet `replacement` wherever it is put: lie inside it,
// hold it, or overlap one of its ends. An empty replacement, held by every search text, joins
// the bytes around it, which can make anything.
bool canOverlap(std::string_view search, std::string_view replacement)
{
    const size_t s = search.size(), r = replacement.size();
    if (s <= r ? holds(replacement, search) : holds(search, replacement))
        return true;
    // The first bytes are compared before the rest: most pairs share few.
    for (size_t k = 1; k < std::min(s, r); ++k)
        if ((search[s - k] == replacement[0] && search.substr(s - k) == replacement.substr(0, k)) ||
            (replacement[r - k] == search[0] && replacement.substr(r - k) == search.substr(0, k)))
            return true;
    return false;
}

// Eight bytes at a time, each word mixed in by a multiply: list texts are short, and the
// library's hash spent five times as long on each.
uint64_t hashOf(std::string_view text)
{
    constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
    uint64_t hash = text.size() * kMultiplier;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        hash = (hash ^ word) * kMultiplier;
        hash ^= hash >> 29;
    }
    uint64_t rest = 0;
    if (i < text.size())  // an empty text may have no bytes to point at
        std::memcpy(&rest, text.data() + i, text.size() - i);
    hash = (hash ^ rest) * kMultiplier;
    return hash ^ hash >> 32;
}

// Distinct texts numbered in the order they first come, by open addressing on a hash of each.
// Sorting them instead read the texts in an order that missed the cache at each one.
class TextNumbers {
public:
    explicit TextNumbers(size_t count) : slots_(std::bit_ceil(std::max<size_t>(2 * count, 16))) {}

    /// Starts reading the slot of the text of this hash, which will be asked for soon.
    void prefetch(uint64_t hash) const { __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]); }

    /// The number of `text` (of hash `hash`) in `texts`, which receives it when it is new.
    uint32_t numberOf(std::string_view text, uint64_t hash, std::vector<std::string_view>& texts)
    {
        const uint64_t tag = hash >> 32 << 32;
        const size_t mask = slots_.size() - 1;
        for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
            const uint64_t stored = slots_[slot];
            if (stored == 0) {
                texts.push_back(text);
                slots_[slot] = tag | texts.size();
                return static_cast<uint32_t>(texts.size() - 1);
            }
            const auto number = static_cast<uint32_t>(stored) - 1;
            if ((stored & ~uint64_t{UINT32_MAX}) == tag && texts[number] == text)
                return number;
        }
    }

private:
    std::vector<uint64_t> slots_;  // the hash's high half, then the number + 1; 0 is a free slot
};

Limits consistent(Limits limits)
{
    for (size_t* value : {&limits.block, &limits.longLine, &limits.hitCap, &limits.bytesPerHit, &limits.hitsPerByte,
                          &limits.textsPerHit, &limits.slice, &limits.piece, &limits.segment, &limits.segmentReach,
                          &limits.smallCluster, &limits.joinedGap, &limits.checkedPair})
        *value = std::max<size_t>(*value, 1);
    // A block of several lines is never taken for one long line.
    limits.longLine = std::max(limits.longLine, limits.block);
    return limits;
}

}  // namespace

namespace detail {

CompiledPairs::CompiledPairs(const PackedTexts& searches, const PackedTexts& replacements,
                             Charset charset, const Limits& given)
    : limits(consistent(given)), searches_(searches.view()), replacements_(replacements.view()), charset_(charset),
      pairFacts_(std::make_unique<std::atomic<uint8_t>[]>(searches.size()))
{
    std::vector<std::string_view> patterns = groupBySearch(searches);
    settledFacts_ = std::make_unique<std::atomic<uint8_t>[]>(facts.size());
    searchPlaces_ = std::make_unique<std::atomic<uint64_t>[]>(facts.size());
    if (facts.size() < 2)
        return;  // one text is searched for directly, without a scanner
    scanner.emplace(std::move(patterns));
    rescanMargin = scanner->longest();
    countTextsAfter(searches.size());
}

// One number per distinct non-empty search text, by its first pair, each with its pairs in
// order; the texts in that order.
std::vector<std::string_view> CompiledPairs::groupBySearch(const PackedTexts& searches)
{
    patternOf.assign(searches.size(), detail::kNoPattern);
    std::vector<std::string_view> patterns;
    patterns.reserve(searches.size());
    {
        // The table is far larger than the cache with many pairs: each slot is asked for a few
        // texts ahead, so that the reads overlap.
        constexpr uint32_t kAhead = 8;
        TextNumbers numbers(searches.size());
        uint64_t ahead[kAhead];
        const auto hashAhead = [&](uint32_t pair) {
            if (pair < searches.size())
                numbers.prefetch(ahead[pair % kAhead] = hashOf(searches[pair]));
        };
        for (uint32_t pair = 0; pair < kAhead; ++pair)
            hashAhead(pair);
        for (uint32_t pair = 0; pair < searches.size(); ++pair) {
            const uint64_t hash = ahead[pair % kAhead];
            hashAhead(pair + kAhead);
            if (!searches[pair].empty())
                patternOf[pair] = numbers.numberOf(searches[pair], hash, patterns);
        }
    }
    // The pairs counted per text, then placed: each text's pairs end up where the next's begin.
    pairsBegin.assign(patterns.size() + 1, 0);
    for (const uint32_t pattern : patternOf)
        if (pattern != kNoPattern)
            ++pairsBegin[pattern + 1];
    for (size_t d = 1; d < pairsBegin.size(); ++d)
        pairsBegin[d] += pairsBegin[d - 1];
    pairs.resize(pairsBegin.back());
    for (uint32_t pair = 0; pair < patternOf.size(); ++pair)
        if (patternOf[pair] != kNoPattern)
            pairs[pairsBegin[patternOf[pair]]++] = pair;
    std::copy_backward(pairsBegin.begin(), pairsBegin.end() - 1, pairsBegin.end());
    pairsBegin[0] = 0;
    facts.resize(patterns.size());  // exactly: with a million pairs spare room would be MBs
    for (uint32_t d = 0; d < patterns.size(); ++d)
        facts[d] = {static_cast<uint32_t>(patterns[d].size()), pairs[pairsBegin[d]]};
    patterns.shrink_to_fit();  // the scanner keeps it
    return patterns;
}

PatternSearch CompiledPairs::searcher(uint32_t d) const
{
    std::atomic<uint64_t>& stored = searchPlaces_[d];
    uint64_t places = stored.load(std::memory_order_relaxed);
    if (places == 0) {  // two places of a text of one byte are both 0: found again, at no cost
        const PatternSearch::Places found = PatternSearch::placesIn(pattern(d));
        places = uint64_t{found.first} << 32 | found.second;
        stored.store(places, std::memory_order_relaxed);
    }
    return PatternSearch(pattern(d), {static_cast<uint32_t>(places >> 32), static_cast<uint32_t>(places)});
}

// Built for the first line that needs to know what a replacement can make.
const OverlapIndex& CompiledPairs::overlaps() const
{
    std::call_once(overlapsBuilt_, [this] {
        bool shortReplacements = false;
        for (size_t i = 0; i < replacements_.size() && !shortReplacements; ++i)
            shortReplacements = !replacements_[i].empty() && replacements_[i].size() < 4;
        // Only asked with a scanner: one search text makes no other.
        overlaps_ = std::make_unique<OverlapIndex>(scanner->patterns(), shortReplacements);
    });
    return *overlaps_;
}

// Byte by byte: a stray lead byte before a replacement can move where its characters start.
uint8_t CompiledPairs::findFacts(uint32_t pair) const
{
    const std::string_view replacement = replacements_[pair];
    const bool scanned = scanner.has_value();
    const bool creates = scanned && overlaps().mayOverlap(replacement);
    // A replacement that no search text can overlap cannot meet its own.
    const bool meets = (!scanned || creates) && canOverlap(searches_[pair], replacement);
    const uint8_t found = kKnown | (creates ? kMayCreate : 0) | (meets ? kMeetsItself : 0);
    return pairFacts_[pair].fetch_or(found, std::memory_order_relaxed) | found;
}

uint8_t CompiledPairs::findKeepsText(uint32_t pair) const
{
    const uint8_t found = kKeepsKnown | (searches_[pair] == replacements_[pair] ? kKeepsText : 0);
    return pairFacts_[pair].fetch_or(found, std::memory_order_relaxed) | found;
}

uint8_t CompiledPairs::findSettled(uint32_t d) const
{
    const uint32_t first = facts[d].firstPair;
    const std::string_view replacement = replacements_[first];
    // What no occurrence can overlap byte by byte, none can character by character.
    const bool is = (!mayCreate(first) || !overlaps().mayOverlap(replacement, charset_)) &&
                    detail::keepsCharacterStarts(replacement, charset_);
    const uint8_t found = kKnown | (is ? kSettled : 0);
    settledFacts_[d].store(found, std::memory_order_relaxed);
    return found;
}

// Asked before a long line is read or worked in parts: every text's facts, once.
bool CompiledPairs::allSettled() const
{
    std::call_once(allSettledFound_, [this] {
        allSettled_ = true;
        for (uint32_t d = 0; d < facts.size() && allSettled_; ++d)
            allSettled_ = settled(d);
    });
    return allSettled_;
}

// After each pair, how many distinct texts still have pairs to come: when all of them are known
// in a line, a replacement need not be scanned around.
void CompiledPairs::countTextsAfter(size_t pairCount)
{
    std::vector<uint32_t> lastOf(pairCount, 0);  // pair -> how many texts have it as their last
    for (uint32_t d = 0; d + 1 < pairsBegin.size(); ++d)
        ++lastOf[lastPairOf(d)];
    textsAfter.assign(pairCount, 0);
    for (size_t p = pairCount, after = 0; p-- > 0;) {
        textsAfter[p] = static_cast<uint32_t>(after);
        after += lastOf[p];
    }
}

}  // namespace detail
}  // namespace kawarin
