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

// Trie nodes needed for the patterns cut to `depth` bytes, from the sorted list and the common
// prefixes of neighbours.
size_t trieNodes(const std::vector<std::string_view>& sorted, const std::vector<size_t>& lcp, size_t depth)
{
    size_t nodes = 1;
    for (size_t i = 0; i < sorted.size(); ++i)
        nodes += std::min(sorted[i].size(), depth) - std::min(lcp[i], depth);
    return nodes;
}

// The deepest cut (at most the longest pattern) whose table fits the budget.
size_t chooseDepth(const std::vector<std::string_view>& patterns, size_t stride, size_t budget)
{
    std::vector<std::string_view> sorted;
    for (const auto p : patterns)
        if (!p.empty())
            sorted.push_back(p);
    std::sort(sorted.begin(), sorted.end());
    std::vector<size_t> lcp(sorted.size(), 0);
    size_t longest = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        lcp[i] = i == 0 ? 0 : commonPrefix(sorted[i - 1], sorted[i]);
        longest = std::max(longest, sorted[i].size());
    }
    size_t lo = 1, hi = std::max<size_t>(longest, 1);
    while (lo < hi) {
        const size_t mid = (lo + hi + 1) / 2;
        if (trieNodes(sorted, lcp, mid) * stride <= budget)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

}  // namespace

AhoCorasick::AhoCorasick(const std::vector<std::string_view>& patterns, size_t tableBudget)
{
    bool used[256] = {};
    for (const auto p : patterns)
        for (const char c : p)
            used[static_cast<unsigned char>(c)] = true;
    // Class 0 stands for every byte that no pattern has.
    uint32_t classes = 1;
    for (int b = 0; b < 256; ++b)
        classOf_[b] = used[b] ? static_cast<uint8_t>(classes++ % 256) : 0;
    if (classes > 256) {  // every byte value is used: one class per byte
        for (int b = 0; b < 256; ++b)
            classOf_[b] = static_cast<uint8_t>(b);
        classes = 256;
    }
    stride_ = classes;
    depth_ = chooseDepth(patterns, stride_, tableBudget);
    build(patterns);
}

void AhoCorasick::build(const std::vector<std::string_view>& patterns)
{
    // Trie over the cut patterns; during the build, delta_ holds plain state numbers.
    std::vector<std::pair<uint32_t, uint32_t>> own;  // (state, pattern)
    delta_.assign(stride_, 0);
    uint32_t states = 1;
    for (uint32_t id = 0; id < patterns.size(); ++id) {
        const auto p = patterns[id];
        if (p.empty())
            continue;
        uint32_t s = 0;
        for (size_t i = 0; i < std::min(p.size(), depth_); ++i) {
            uint32_t& next = delta_[size_t{s} * stride_ + classOf_[static_cast<unsigned char>(p[i])]];
            if (next == 0) {
                next = states++;
                delta_.resize(size_t{states} * stride_, 0);
            }
            s = delta_[size_t{s} * stride_ + classOf_[static_cast<unsigned char>(p[i])]];
        }
        own.emplace_back(s, id);
    }
    std::sort(own.begin(), own.end());
    outputBegin_.assign(states + 1, 0);
    for (const auto& [s, id] : own)
        ++outputBegin_[s + 1];
    std::partial_sum(outputBegin_.begin(), outputBegin_.end(), outputBegin_.begin());
    outputs_.resize(own.size());
    for (size_t k = 0; k < own.size(); ++k)
        outputs_[k] = own[k].second;
    const auto hasOwn = [&](uint32_t s) { return outputBegin_[s + 1] > outputBegin_[s]; };

    // Breadth first: failure links, suffix links to states with patterns, and the full DFA rows.
    std::vector<uint32_t> fail(states, 0), order;
    dictLink_.assign(states, kNone);
    order.reserve(states);
    order.push_back(0);
    for (size_t head = 0; head < order.size(); ++head) {
        const uint32_t s = order[head];
        for (uint32_t c = 0; c < stride_; ++c) {
            uint32_t& next = delta_[size_t{s} * stride_ + c];
            const uint32_t viaFail = s == 0 ? 0 : delta_[size_t{fail[s]} * stride_ + c];
            if (next == 0) {
                next = viaFail;
                continue;
            }
            fail[next] = viaFail;
            dictLink_[next] = hasOwn(viaFail) ? viaFail : dictLink_[viaFail];
            order.push_back(next);
        }
    }
    // Turn state numbers into row offsets, flagging the states where a hit ends.
    std::vector<bool> hit(states);
    for (uint32_t s = 0; s < states; ++s)
        hit[s] = hasOwn(s) || dictLink_[s] != kNone;
    for (uint32_t& next : delta_)
        next = next * stride_ | (hit[next] ? kHitFlag : 0);
}

size_t AhoCorasick::findFirstHit(std::string_view text, size_t from) const
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    uint32_t v = 0;
    for (size_t i = from; i < text.size(); ++i) {
        v = delta_[(v & kRowMask) + classOf_[bytes[i]]];
        if (v & kHitFlag)
            return i;
    }
    return std::string_view::npos;
}

}  // namespace kawarin
