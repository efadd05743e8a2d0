#include "gram_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <unordered_map>

#include "byte_rarity.h"

namespace kawarin {
namespace {

using detail::commonness;

constexpr uint32_t kEmpty = UINT32_MAX;
constexpr uint32_t kMaxGram = 4;

uint32_t hashGram(uint32_t gram) { return gram * 0x9E3779B1u; }

uint32_t loadGram(const char* at, uint32_t length)
{
    uint32_t gram = 0;
    std::memcpy(&gram, at, length);
    return gram;
}

uint32_t bitsFor(size_t count, uint32_t lo, uint32_t hi)
{
    return std::clamp<uint32_t>(static_cast<uint32_t>(std::bit_width(std::max<size_t>(count, 1) - 1)), lo, hi);
}

}  // namespace

GramScanner::GramScanner(const std::vector<std::string_view>& patterns)
{
    begin_.push_back(0);
    for (const auto p : patterns) {
        bytes_ += p;
        begin_.push_back(bytes_.size());
        longest_ = std::max(longest_, p.size());
    }
    // Strings shorter than the longest gram are filed whole under a gram of their own length.
    std::vector<std::pair<uint32_t, uint32_t>> keyed[kMaxGram + 1];  // (pattern, offset) by gram length
    std::unordered_map<uint32_t, uint32_t> shared;                  // long grams: strings filed under each
    for (uint32_t id = 0; id < patterns.size(); ++id) {
        const auto p = pattern(id);
        if (p.empty())
            continue;
        if (p.size() < kMaxGram) {
            keyed[p.size()].emplace_back(id, 0);
            continue;
        }
        uint32_t best = 0, bestCost = UINT32_MAX;
        for (uint32_t off = 0; off + kMaxGram <= p.size(); ++off) {
            uint32_t cost = 0;
            for (uint32_t k = 0; k < kMaxGram; ++k)
                cost += commonness(static_cast<unsigned char>(p[off + k]));
            const auto it = shared.find(loadGram(p.data() + off, kMaxGram));
            cost += 64 * (it == shared.end() ? 0 : it->second);
            if (cost < bestCost)
                bestCost = cost, best = off;
        }
        ++shared[loadGram(p.data() + best, kMaxGram)];
        keyed[kMaxGram].emplace_back(id, best);
    }
    for (uint32_t length = kMaxGram; length >= 1; --length) {
        if (keyed[length].empty())
            continue;
        Grams& grams = classes_.emplace_back();
        grams.length = length;
        grams.mask = length == 4 ? UINT32_MAX : (1u << (8 * length)) - 1;
        index(grams, keyed[length]);
    }
}

void GramScanner::index(Grams& grams, const std::vector<std::pair<uint32_t, uint32_t>>& keyed)
{
    std::vector<std::pair<uint32_t, Entry>> byKey;  // (gram, entry)
    for (const auto& [id, off] : keyed) {
        const auto p = pattern(id);
        const size_t headSize = std::min<size_t>(p.size(), 8);
        Entry entry{0, headSize == 8 ? UINT64_MAX : (uint64_t{1} << (8 * headSize)) - 1, id, off,
                    static_cast<uint32_t>(p.size()), 0};
        std::memcpy(&entry.head, p.data(), headSize);
        byKey.push_back({loadGram(p.data() + off, grams.length), entry});
    }
    std::stable_sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    grams.filterBits = bitsFor(byKey.size() * 64, 12, 23);
    grams.filter.assign((size_t{1} << grams.filterBits) / 64, 0);
    grams.tableBits = bitsFor(byKey.size() * 2, 4, 30);
    grams.slots.assign(size_t{1} << grams.tableBits, Slot{0, kEmpty});
    const size_t slotMask = grams.slots.size() - 1;
    for (size_t k = 0; k < byKey.size(); ++k) {
        const uint32_t gram = byKey[k].first;
        grams.entries.push_back(byKey[k].second);
        grams.entries.back().last = k + 1 == byKey.size() || byKey[k + 1].first != gram;
        if (k > 0 && byKey[k - 1].first == gram)
            continue;
        const uint32_t h = hashGram(gram);
        const uint32_t bit = h >> (32 - grams.filterBits);
        grams.filter[bit >> 6] |= uint64_t{1} << (bit & 63);
        size_t slot = h >> (32 - grams.tableBits);
        while (grams.slots[slot].first != kEmpty)
            slot = (slot + 1) & slotMask;
        grams.slots[slot] = {gram, static_cast<uint32_t>(k)};
    }
}

void GramScanner::collect(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits) const
{
    switch (classes_.size()) {
    case 0:
        return;
    case 1:
        return scan<1>(text, from, to, hits);
    case 2:
        return scan<2>(text, from, to, hits);
    case 3:
        return scan<3>(text, from, to, hits);
    default:
        return scan<4>(text, from, to, hits);
    }
}

// Each position is probed in every class of gram lengths, so hits come out in order. Four bytes
// are loaded at once wherever the text has them; the last few positions load only what a gram
// needs.
template <size_t kClasses>
void GramScanner::scan(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits) const
{
    constexpr size_t classes = kClasses;  // so that the loops over classes unroll
    struct Probe {  // locals, so that they stay in registers across the stores into `hits`
        const uint64_t* filter;
        uint32_t mask;
        uint32_t filterShift;
        uint32_t length;
    } probes[kClasses];
    for (size_t c = 0; c < classes; ++c)
        probes[c] = {classes_[c].filter.data(), classes_[c].mask, 32 - classes_[c].filterBits, classes_[c].length};
    const char* t = text.data();
    const auto probe = [&](size_t c, size_t at, uint32_t gram) {
        const uint32_t bit = hashGram(gram & probes[c].mask) >> probes[c].filterShift;
        if ((probes[c].filter[bit >> 6] >> (bit & 63)) & 1)
            verify(classes_[c], text, at, gram & probes[c].mask, hits);
    };
    to = std::min(to, text.size());
    const size_t wide = std::min(to, text.size() >= 4 ? text.size() - 3 : 0);
    size_t at = from;
    for (; at < wide; ++at) {
        uint32_t gram;
        std::memcpy(&gram, t + at, sizeof gram);
        for (size_t c = 0; c < classes; ++c)
            probe(c, at, gram);
    }
    for (; at < to; ++at)
        for (size_t c = 0; c < classes; ++c)
            if (at + probes[c].length <= text.size())
                probe(c, at, loadGram(t + at, probes[c].length));
}

// The rare positions that pass the filter: look the gram up, then compare its strings.
void GramScanner::verify(const Grams& grams, std::string_view text, size_t at, uint32_t gram,
                         std::vector<Hit>& hits) const
{
    const size_t slotMask = grams.slots.size() - 1;
    size_t index = hashGram(gram) >> (32 - grams.tableBits);
    Slot slot;
    while ((slot = grams.slots[index]).first != kEmpty && slot.key != gram)
        index = (index + 1) & slotMask;
    if (slot.first == kEmpty)
        return;
    for (const Entry* e = &grams.entries[slot.first];; ++e) {
        if (at >= e->offset && matches(*e, text, at - e->offset))
            hits.push_back({at, at - e->offset, e->pattern});
        if (e->last)
            return;
    }
}

bool GramScanner::matches(const Entry& entry, std::string_view text, size_t start) const
{
    const size_t room = text.size() - start;
    if (room < entry.length)
        return false;
    const char* at = text.data() + start;
    if (room < 8)
        return std::memcmp(at, bytes_.data() + begin_[entry.pattern], entry.length) == 0;
    uint64_t head;
    std::memcpy(&head, at, 8);
    if (((head ^ entry.head) & entry.headMask) != 0)
        return false;
    return entry.length <= 8 || std::memcmp(at + 8, bytes_.data() + begin_[entry.pattern] + 8, entry.length - 8) == 0;
}

}  // namespace kawarin
