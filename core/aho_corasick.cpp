/*
 * Builds an Aho-Corasick automaton over byte strings and scans text with it. The constructor
 * groups bytes into classes, picks a prefix length that fits the state limit and lays the sorted
 * patterns into a temporary trie. build() flattens that trie into the member tables: full rows for
 * shallow states, child lists for deep ones. The scans then carry one packed value from byte to
 * byte, whose flag bits mark a hit and tell a dense row from a deep state.
 */
#include "aho_corasick.h"

#include <algorithm>
#include <numeric>

namespace kawarin {
namespace {

size_t commonPrefix(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Trie nodes needed for the sorted patterns cut to `depth` bytes, from neighbours' common prefixes.
size_t trieNodes(const std::vector<std::string_view>& sorted, const std::vector<size_t>& lcp, size_t depth)
{
    // Starts with the root. A pattern adds only the nodes past what it shares with its sorted
    // predecessor: "abc" then "abd" give 1 + 3 + (3 - 2) = 5 at depth 3, but 1 + 2 + 0 = 3 at
    // depth 2.
    size_t nodes = 1;
    for (size_t i = 0; i < sorted.size(); ++i)
        nodes += std::min(sorted[i].size(), depth) - std::min(lcp[i], depth);
    return nodes;
}

}  // namespace

/// The trie in creation order, then renumbered by depth so that shallow states come first.
struct AhoCorasick::Builder {
    // Parallel arrays indexed by node. Entry 0 is the root, whose parent and byte are mere
    // placeholders.
    std::vector<uint32_t> parent{0};
    std::vector<uint8_t> byte{0};
    std::vector<uint32_t> depth{0};
    std::vector<std::pair<uint32_t, uint32_t>> own;  // (node, pattern)

    uint32_t addChild(uint32_t of, uint8_t b)
    {
        parent.push_back(of);
        byte.push_back(b);
        depth.push_back(depth[of] + 1);
        return static_cast<uint32_t>(parent.size() - 1);
    }
};

AhoCorasick::AhoCorasick(const std::vector<std::string_view>& patterns, ScanLimits limits)
{
    bool used[256] = {};
    for (const auto p : patterns)
        for (const char c : p)
            used[static_cast<unsigned char>(c)] = true;
    // Class 0 stands for every byte that no pattern has.
    uint32_t classes = 1;
    for (int b = 0; b < 256; ++b)
        classOf_[b] = used[b] ? static_cast<uint8_t>(classes++ % 256) : 0;
    // The count is 257 here and the last byte has wrapped to class 0, so the map is replaced as a
    // whole.
    if (classes > 256) {  // every byte value is used: one class per byte
        for (int b = 0; b < 256; ++b)
            classOf_[b] = static_cast<uint8_t>(b);
        classes = 256;
    }
    stride_ = classes;

    std::vector<uint32_t> ids;
    for (uint32_t id = 0; id < patterns.size(); ++id)
        if (!patterns[id].empty())
            ids.push_back(id);
    // Sorting puts patterns with a common prefix side by side, so comparing neighbours is enough
    // to count the trie's nodes and to build it.
    std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return patterns[a] < patterns[b]; });
    std::vector<std::string_view> sorted;
    std::vector<size_t> lcp;
    size_t longest = 0;
    for (const uint32_t id : ids) {
        lcp.push_back(sorted.empty() ? 0 : commonPrefix(sorted.back(), patterns[id]));
        sorted.push_back(patterns[id]);
        longest = std::max(longest, patterns[id].size());
    }
    size_t lo = 1, hi = std::max<size_t>(longest, 1);
    while (lo < hi) {  // the deepest cut whose trie fits
        // Rounding up lets lo advance when hi is lo + 1; rounding down would loop forever. Depth 1
        // is never tested, so it can be chosen even if its trie exceeds the limit.
        const size_t mid = (lo + hi + 1) / 2;
        if (trieNodes(sorted, lcp, mid) <= limits.states)
            lo = mid;
        else
            hi = mid - 1;
    }
    depth_ = lo;

    Builder trie;
    std::vector<uint32_t> path{0};
    for (size_t i = 0; i < sorted.size(); ++i) {
        const size_t len = std::min(sorted[i].size(), depth_);
        // path[d] is the current pattern's node at depth d. Shrinking it keeps the nodes shared
        // with the previous pattern: after "abc", "abd" keeps the root, "a" and "ab" and adds one
        // node.
        path.resize(std::min(lcp[i], depth_) + 1);
        while (path.size() <= len)
            path.push_back(trie.addChild(path.back(), static_cast<uint8_t>(sorted[i][path.size() - 1])));
        // Patterns that are equal, or become equal once cut, end at the same node with an entry
        // each.
        trie.own.emplace_back(path[len], ids[i]);
    }
    build(trie, limits.denseEntries);
}

void AhoCorasick::build(Builder& trie, size_t denseEntries)
{
    const auto nodes = static_cast<uint32_t>(trie.parent.size());
    // Renumber by depth; creation order within a depth keeps siblings sorted by byte.
    std::vector<uint32_t> byDepth(nodes), index(nodes);
    std::iota(byDepth.begin(), byDepth.end(), 0);
    std::stable_sort(byDepth.begin(), byDepth.end(), [&](uint32_t a, uint32_t b) { return trie.depth[a] < trie.depth[b]; });
    for (uint32_t k = 0; k < nodes; ++k)
        index[byDepth[k]] = k;
    // Whole depths go dense while their rows fit.
    denseStates_ = 1;
    // The root is dense whatever the limit. With 4 classes and room for 20 entries, 4 states down
    // to depth 1 take 16 and fit; 7 states down to depth 2 would take 28, so depth 2 stays sparse.
    while (denseStates_ < nodes) {
        uint32_t end = denseStates_;
        const uint32_t d = trie.depth[byDepth[end]];
        while (end < nodes && trie.depth[byDepth[end]] == d)
            ++end;
        if (size_t{end} * stride_ > denseEntries)
            break;
        denseStates_ = end;
    }

    // Children of every state, by new number.
    std::vector<uint32_t> childBegin(nodes + 1, 0), children(nodes > 0 ? nodes - 1 : 0);
    // Counts go one slot to the right, so that the running sum turns them into start offsets.
    for (uint32_t k = 1; k < nodes; ++k)
        ++childBegin[index[trie.parent[byDepth[k]]] + 1];
    std::partial_sum(childBegin.begin(), childBegin.end(), childBegin.begin());
    {
        std::vector<uint32_t> fill(childBegin.begin(), childBegin.end() - 1);
        for (uint32_t old = 1; old < nodes; ++old)  // creation order: sorted by byte within a parent
            children[fill[index[trie.parent[old]]]++] = index[old];
    }
    std::vector<uint8_t> byteOf(nodes);
    for (uint32_t old = 0; old < nodes; ++old)
        byteOf[index[old]] = trie.byte[old];

    std::vector<uint32_t> own(nodes + 1, 0);
    for (const auto& [node, id] : trie.own)
        ++own[index[node] + 1];
    std::partial_sum(own.begin(), own.end(), own.begin());
    outputs_.resize(trie.own.size());
    {
        std::vector<uint32_t> fill(own.begin(), own.end() - 1);
        for (const auto& [node, id] : trie.own)
            outputs_[fill[index[node]]++] = id;
    }
    outputBegin_ = std::move(own);
    const auto hasOwn = [&](uint32_t s) { return outputBegin_[s + 1] > outputBegin_[s]; };

    // Failure links and dense rows in breadth-first order; rows hold plain state numbers for now.
    const auto childOf = [&](uint32_t s, uint8_t b) -> uint32_t {
        for (uint32_t k = childBegin[s]; k < childBegin[s + 1]; ++k)
            if (byteOf[children[k]] == b)
                return children[k];
        return kNone;
    };
    std::vector<uint32_t> fail(nodes, 0);
    dense_.assign(size_t{denseStates_} * stride_, 0);
    // Climbs failure links until a child matches or a dense row answers. The links and rows it
    // reads must already be filled in, which the order by depth ensures for shallower states.
    const auto next = [&](uint32_t s, uint8_t b) {
        for (; s >= denseStates_; s = fail[s])
            if (const uint32_t c = childOf(s, b); c != kNone)
                return c;
        return dense_[size_t{s} * stride_ + classOf_[b]];
    };
    dictLink_.assign(nodes, kNone);
    std::vector<uint8_t> byteOfClass(stride_, 0);
    for (int b = 255; b >= 0; --b)
        byteOfClass[classOf_[b]] = static_cast<uint8_t>(b);
    for (uint32_t s = 0; s < nodes; ++s) {
        if (s > 0) {
            const uint32_t up = index[trie.parent[byDepth[s]]];
            // A child of the root must fail to the root: the root's row would give back the state
            // itself.
            fail[s] = up == 0 ? 0 : next(fail[up], byteOf[s]);
            dictLink_[s] = hasOwn(fail[s]) ? fail[s] : dictLink_[fail[s]];
        }
        if (s < denseStates_)
            for (uint32_t c = 0; c < stride_; ++c) {
                const uint32_t child = (c == 0 && stride_ < 256) ? kNone : childOf(s, byteOfClass[c]);
                // A missing child takes the failure state's transition. That state has a lower
                // number, so its row is already complete.
                dense_[size_t{s} * stride_ + c] = child != kNone ? child : (s == 0 ? 0 : dense_[size_t{fail[s]} * stride_ + c]);
            }
    }

    // Plain state numbers become state values.
    const auto value = [&](uint32_t s) {
        // Patterns that end only at a suffix state count too, so a scan need not follow dictLink_
        // to notice them.
        const uint32_t hit = (hasOwn(s) || dictLink_[s] != kNone) ? kHit : 0;
        // With 5 classes and 10 dense states, state 3 becomes offset 15 and state 12 becomes
        // kSparse | 2.
        return hit | (s < denseStates_ ? s * stride_ : kSparse | (s - denseStates_));
    };
    // Has to wait until the rows are finished, since building them uses the entries as plain state
    // numbers.
    for (uint32_t& v : dense_)
        v = value(v);
    deep_.resize(nodes - denseStates_);
    for (uint32_t s = denseStates_; s < nodes; ++s) {
        Deep& d = deep_[s - denseStates_];
        d.childBegin = static_cast<uint32_t>(childByte_.size());
        for (uint32_t k = childBegin[s]; k < childBegin[s + 1]; ++k) {
            childByte_.push_back(byteOf[children[k]]);
            childValue_.push_back(value(children[k]));
        }
        d.childEnd = static_cast<uint32_t>(childByte_.size());
        d.fail = value(fail[s]);
    }
}

uint32_t AhoCorasick::deepStep(uint32_t deep, unsigned char byte) const
{
    for (;;) {
        const Deep& d = deep_[deep];
        for (uint32_t k = d.childBegin; k < d.childEnd; ++k)
            if (childByte_[k] == byte)
                return childValue_[k];
        // A dense row already includes the fallbacks, so its answer is final. Links lead to ever
        // shallower states and the root is dense, so the loop ends.
        if (!(d.fail & kSparse))
            return dense_[(d.fail & kValue) + classOf_[byte]];
        deep = d.fail & kValue;
    }
}

void AhoCorasick::collectHits(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits,
                              std::vector<Hit> (&later)[3]) const
{
    constexpr size_t kWays = 4;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // For from = 100 and to = 110 a part is 2: the stretches start at 100, 102, 104 and 106, and
    // the last one also takes 108 and 109. Below 4 bytes a part is 0 and the last stretch does
    // everything.
    const size_t part = (to - from) / kWays;
    size_t begin[kWays];
    uint32_t v[kWays];
    std::vector<Hit>* out[kWays];
    for (size_t k = 0; k < kWays; ++k) {
        begin[k] = from + k * part;
        // No trie string is longer than depth_, so that many bytes before rebuild the state.
        v[k] = 0;
        // Hits met while rebuilding are not recorded, as they end before this stretch.
        for (size_t i = begin[k] > depth_ ? begin[k] - depth_ : 0; i < begin[k]; ++i)
            v[k] = step(v[k], bytes[i]);
        out[k] = k == 0 ? &hits : &later[k - 1];
        if (k > 0)
            later[k - 1].clear();
    }
    for (size_t j = 0; j < part; ++j) {
        for (size_t k = 0; k < kWays; ++k) {
            v[k] = step(v[k], bytes[begin[k] + j]);
            if (v[k] & kHit)
                out[k]->push_back({begin[k] + j, stateOf(v[k])});
        }
    }
    for (size_t i = from + kWays * part; i < to; ++i) {  // the last stretch's remainder
        v[kWays - 1] = step(v[kWays - 1], bytes[i]);
        if (v[kWays - 1] & kHit)
            later[kWays - 2].push_back({i, stateOf(v[kWays - 1])});
    }
    // The stretches follow one another in the text, so appending them in turn keeps the hits
    // ordered by position.
    for (const auto& more : later)
        hits.insert(hits.end(), more.begin(), more.end());
}

size_t AhoCorasick::findFirstHit(std::string_view text, size_t from) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t v = 0;
    for (size_t i = from; i < text.size(); ++i) {
        // A hit is the end of a possibly cut pattern: with "abcdef" cut to 4 bytes, the position
        // returned is that of the "d".
        v = step(v, bytes[i]);
        if (v & kHit)
            return i;
    }
    return std::string_view::npos;
}

}  // namespace kawarin
