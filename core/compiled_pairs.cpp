#include "compiled_pairs.h"

#include <algorithm>

#include "boundary_check.h"
#include "overlap_index.h"

namespace kawarin {
namespace {

constexpr size_t npos = std::string_view::npos;

// Whether an occurrence of `search` can meet `replacement` wherever it is put: lie inside it,
// hold it, or overlap one of its ends. An empty replacement, held by every search text, joins
// the bytes around it, which can make anything.
bool canOverlap(std::string_view search, std::string_view replacement)
{
    if (replacement.find(search) != npos || search.find(replacement) != npos)
        return true;
    for (size_t k = 1; k < std::min(search.size(), replacement.size()); ++k)
        if (search.substr(search.size() - k) == replacement.substr(0, k) ||
            replacement.substr(replacement.size() - k) == search.substr(0, k))
            return true;
    return false;
}

// The pairs with a search text, by their text, then by their place. Sorted on the texts' first
// eight bytes as one number, the texts compared only where those are equal: with a million
// pairs, comparing strings throughout was a fifth of the compile.
std::vector<uint32_t> sortedBySearch(const PackedTexts& searches)
{
    struct Keyed {
        uint64_t head;  // the first eight bytes, big-endian, zero-padded
        uint32_t pair;
    };
    std::vector<Keyed> keyed;
    for (uint32_t i = 0; i < searches.size(); ++i) {
        if (searches[i].empty())
            continue;
        uint64_t head = 0;
        for (size_t k = 0; k < 8; ++k)
            head = head << 8 | (k < searches[i].size() ? static_cast<unsigned char>(searches[i][k]) : 0u);
        keyed.push_back({head, i});
    }
    std::sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        if (a.head != b.head)
            return a.head < b.head;
        if (const int c = searches[a.pair].compare(searches[b.pair]); c != 0)
            return c < 0;
        return a.pair < b.pair;
    });
    std::vector<uint32_t> order(keyed.size());
    std::transform(keyed.begin(), keyed.end(), order.begin(), [](const Keyed& k) { return k.pair; });
    return order;
}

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
    : limits(consistent(given))
{
    const std::vector<std::string_view> patterns = groupBySearch(searches);
    meetsItself.resize(searches.size());
    keepsText.resize(searches.size());
    for (size_t i = 0; i < searches.size(); ++i) {
        meetsItself[i] = canOverlap(searches[i], replacements[i]);
        keepsText[i] = searches[i] == replacements[i];
    }
    if (patterns.size() < 2)
        return;  // one text is searched for directly, without a scanner
    scanner.emplace(patterns);
    rescanMargin = scanner->longest();
    findOverlaps(patterns, replacements, charset);
    countTextsAfter(searches.size());
}

// One searcher per distinct non-empty search text, in sorted order, each with its pairs.
std::vector<std::string_view> CompiledPairs::groupBySearch(const PackedTexts& searches)
{
    std::vector<uint32_t> order = sortedBySearch(searches);  // pairs with a search text
    patternOf.assign(searches.size(), detail::kNoPattern);
    // Counted first so that no vector is left with room to spare: with a million pairs that room
    // would be tens of megabytes.
    size_t distinct = 0;
    for (size_t k = 0; k < order.size(); ++k)
        distinct += k == 0 || searches[order[k - 1]] != searches[order[k]];
    std::vector<std::string_view> patterns;
    patterns.reserve(distinct);
    searchers.reserve(distinct);
    pairsBegin.reserve(distinct + 1);
    pairs.reserve(order.size());
    for (const uint32_t pair : order) {
        if (patterns.empty() || patterns.back() != searches[pair]) {
            patterns.push_back(searches[pair]);
            searchers.emplace_back(searches[pair]);
            pairsBegin.push_back(static_cast<uint32_t>(pairs.size()));
        }
        patternOf[pair] = static_cast<uint32_t>(patterns.size() - 1);
        pairs.push_back(pair);
    }
    pairsBegin.push_back(static_cast<uint32_t>(pairs.size()));
    return patterns;
}

// Which replacements can make occurrences, and which texts are settled.
void CompiledPairs::findOverlaps(const std::vector<std::string_view>& patterns,
                                        const PackedTexts& replacements, Charset charset)
{
    const OverlapIndex overlaps(patterns);
    // Byte by byte for the general path: a stray lead byte before a replacement can move
    // where its characters start.
    mayCreate.resize(replacements.size());
    facts.reserve(patterns.size());
    for (size_t i = 0; i < replacements.size(); ++i)
        mayCreate[i] = overlaps.mayOverlap(replacements[i]);
    for (uint32_t d = 0; d < patterns.size(); ++d) {
        const uint32_t first = pairs[pairsBegin[d]];
        const std::string_view replacement = replacements[first];
        // What no occurrence can overlap byte by byte, none can character by character.
        const bool settled = (!mayCreate[first] || !overlaps.mayOverlap(replacement, charset)) &&
                             detail::keepsCharacterStarts(replacement, charset);
        facts.push_back({static_cast<uint32_t>(patterns[d].size()), first, settled});
    }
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
