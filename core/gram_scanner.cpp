#include "gram_scanner.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <unordered_map>

namespace kawarin {
namespace {

constexpr uint32_t kEmpty = UINT32_MAX;
constexpr uint32_t kMaxGram = 4;

uint32_t hashGram(uint32_t gram) { return gram * 0x9E3779B1u; }

uint32_t loadGram(const char* at, uint32_t length)
{
    uint32_t gram = 0;
    std::memcpy(&gram, at, length);
    return gram;
}

// How common a byte is in Japanese UTF-8 and ASCII text, roughly: higher is more common.
uint32_t commonness(unsigned char b)
{
    if (b == 0xE3)
        return 255;  // lead byte of every kana and CJK punctuation
    if (b >= 0x81 && b <= 0x83)
        return 240;  // second byte of kana
    if (b >= 0xE4 && b <= 0xE9)
        return 200;  // lead bytes of common kanji
    if (b == ' ' || (b >= 'a' && b <= 'z'))
        return 150;
    if (b >= '0' && b <= '9')
        return 120;
    if (b >= 0x80 && b <= 0xBF)
        return 80;
    if (b >= 'A' && b <= 'Z')
        return 70;
    return 60;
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
    for (const auto& [id, off] : keyed)
        byKey.push_back({loadGram(pattern(id).data() + off, grams.length), Entry{id, off}});
    std::sort(byKey.begin(), byKey.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    grams.filterBits = bitsFor(byKey.size() * 64, 12, 23);
    grams.filter.assign((size_t{1} << grams.filterBits) / 64, 0);
    grams.tableBits = bitsFor(byKey.size() * 2, 4, 30);
    grams.slotKey.assign(size_t{1} << grams.tableBits, 0);
    grams.slotBucket.assign(size_t{1} << grams.tableBits, kEmpty);
    for (size_t k = 0; k < byKey.size(); ++k) {
        const uint32_t gram = byKey[k].first;
        grams.entries.push_back(byKey[k].second);
        if (k > 0 && byKey[k - 1].first == gram)
            continue;
        const uint32_t h = hashGram(gram);
        const uint32_t bit = h >> (32 - grams.filterBits);
        grams.filter[bit >> 6] |= uint64_t{1} << (bit & 63);
        const size_t slotMask = (size_t{1} << grams.tableBits) - 1;
        size_t slot = h >> (32 - grams.tableBits);
        while (grams.slotBucket[slot] != kEmpty)
            slot = (slot + 1) & slotMask;
        grams.slotKey[slot] = gram;
        grams.slotBucket[slot] = static_cast<uint32_t>(grams.bucketBegin.size());
        grams.bucketBegin.push_back(static_cast<uint32_t>(k));
    }
    grams.bucketBegin.push_back(static_cast<uint32_t>(byKey.size()));
}

void GramScanner::collect(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits) const
{
    for (const Grams& grams : classes_) {
        const size_t before = hits.size();
        scan(grams, text, from, to, hits);
        if (before > 0 && before < hits.size())
            std::inplace_merge(hits.begin(), hits.begin() + static_cast<long>(before), hits.end(),
                               [](const Hit& a, const Hit& b) { return a.at < b.at; });
    }
}

void GramScanner::scan(const Grams& grams, std::string_view text, size_t from, size_t to,
                       std::vector<Hit>& hits) const
{
    const char* t = text.data();
    const uint32_t length = grams.length;
    if (text.size() < length)
        return;
    const size_t end = std::min(to, text.size() - length + 1);
    // Locals, so that the compiler keeps them in registers across the stores into `hits`.
    const uint64_t* filter = grams.filter.data();
    const uint32_t mask = grams.mask;
    const uint32_t filterShift = 32 - grams.filterBits;
    const auto probe = [&](size_t at, uint32_t gram) {
        const uint32_t bit = hashGram(gram) >> filterShift;
        if ((filter[bit >> 6] >> (bit & 63)) & 1)
            verify(grams, text, at, gram, hits);
    };
    // Four bytes are loaded at once wherever the text has them; the last few positions load
    // only what the gram needs.
    const size_t wide = std::min(end, text.size() >= 4 ? text.size() - 3 : 0);
    size_t at = from;
    for (; at < wide; ++at) {
        uint32_t gram;
        std::memcpy(&gram, t + at, sizeof gram);
        probe(at, gram & mask);
    }
    for (; at < end; ++at)
        probe(at, loadGram(t + at, length));
}

// The rare positions that pass the filter: look the gram up, then compare its strings.
void GramScanner::verify(const Grams& grams, std::string_view text, size_t at, uint32_t gram,
                         std::vector<Hit>& hits) const
{
    const size_t slotMask = (size_t{1} << grams.tableBits) - 1;
    size_t slot = hashGram(gram) >> (32 - grams.tableBits);
    while (grams.slotBucket[slot] != kEmpty && grams.slotKey[slot] != gram)
        slot = (slot + 1) & slotMask;
    const uint32_t bucket = grams.slotBucket[slot];
    if (bucket == kEmpty)
        return;
    for (uint32_t k = grams.bucketBegin[bucket]; k < grams.bucketBegin[bucket + 1]; ++k) {
        const Entry& e = grams.entries[k];
        const auto p = pattern(e.pattern);
        if (at >= e.offset && at - e.offset + p.size() <= text.size() &&
            std::memcmp(text.data() + at - e.offset, p.data(), p.size()) == 0)
            hits.push_back({at, e.pattern});
    }
}

}  // namespace kawarin
