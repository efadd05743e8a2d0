#include "overlap_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "boundary_check.h"

namespace kawarin {
namespace {

constexpr size_t kGram = 4;

uint32_t gramAt(const char* at)
{
    uint32_t gram;
    std::memcpy(&gram, at, kGram);
    return gram;
}

// A string of 1..3 bytes as one key; the length keeps "a" and "a\0" apart.
uint32_t shortKey(std::string_view s)
{
    uint32_t key = static_cast<uint32_t>(s.size()) << 24;
    for (size_t j = 0; j < s.size(); ++j)
        key |= static_cast<uint32_t>(static_cast<unsigned char>(s[j])) << (8 * j);
    return key;
}

// Where characters of `r` start, read from its beginning (r itself starts one); its end counts.
// A replacement that ends in an open lead byte leaves them to the bytes after it: every place
// counts then. `starts` has room for r.size() + 1.
void markCharacterStarts(std::string_view r, Charset charset, uint8_t* starts)
{
    if (!detail::keepsCharacterStarts(r, charset))
        charset = Charset::Bytes;
    std::fill(starts, starts + r.size() + 1, charset == Charset::Bytes);
    starts[0] = starts[r.size()] = 1;
    if (charset != Charset::Bytes)
        for (size_t p = 0; p < r.size(); p += detail::characterLength(detail::ByteText{r}, p, charset))
            starts[p] = 1;
}

// The high bits of the product depend on every bit of the key.
size_t slotOf(uint32_t key, size_t mask) { return (uint64_t{key} * 0x9E3779B97F4A7C15u >> 40) & mask; }

}  // namespace

void OverlapIndex::KeySet::insert(uint32_t key)
{
    if (key == UINT32_MAX) {
        hasLargest_ = true;
        return;
    }
    const size_t mask = slots_.size() - 1;
    size_t slot = slotOf(key, mask);
    for (; slots_[slot] != 0; slot = (slot + 1) & mask)
        if (slots_[slot] == key + 1)
            return;
    slots_[slot] = key + 1;
    if (++size_ * 2 > slots_.size())
        grow();
}

bool OverlapIndex::KeySet::contains(uint32_t key) const
{
    if (key == UINT32_MAX)
        return hasLargest_;
    const size_t mask = slots_.size() - 1;
    for (size_t slot = slotOf(key, mask); slots_[slot] != 0; slot = (slot + 1) & mask)
        if (slots_[slot] == key + 1)
            return true;
    return false;
}

void OverlapIndex::KeySet::grow()
{
    std::vector<uint32_t> old(slots_.size() * 2);
    old.swap(slots_);
    size_ = 0;
    for (const uint32_t stored : old)
        if (stored != 0)
            insert(stored - 1);
}

void OverlapIndex::ShortStrings::insertEach(std::string_view s)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    for (size_t i = 0; i < s.size(); ++i) {
        set(ones_.data(), b[i]);
        if (i + 1 < s.size())
            set(twos_.data(), size_t{b[i]} << 8 | b[i + 1]);
        if (i + 2 < s.size()) {
            auto& page = threes_[b[i]];
            if (page.empty())
                page.assign(kPage, 0);
            set(page.data(), size_t{b[i + 1]} << 8 | b[i + 2]);
        }
    }
}

bool OverlapIndex::ShortStrings::contains(std::string_view s) const
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    switch (s.size()) {
    case 1: return test(ones_.data(), b[0]);
    case 2: return test(twos_.data(), size_t{b[0]} << 8 | b[1]);
    case 3: return !threes_[b[0]].empty() && test(threes_[b[0]].data(), size_t{b[1]} << 8 | b[2]);
    default: return false;
    }
}

OverlapIndex::GramTable::GramTable(const std::vector<std::string_view>& patterns)
{
    size_t count = 0;
    for (const auto p : patterns)
        count += p.size() < kGram ? 0 : p.size() - kGram + 1;
    size_t buckets = 1;  // about eight grams a bucket
    while (buckets * 8 < count) {
        buckets *= 2;
        --shift_;
    }
    begins_.assign(buckets + 1, 0);
    const auto eachGram = [&](auto&& use) {
        for (const auto p : patterns)
            for (size_t i = 0; i + kGram <= p.size(); ++i)
                use(gramAt(p.data() + i));
    };
    eachGram([&](uint32_t gram) { ++begins_[bucketOf(gram) + 1]; });
    for (size_t b = 1; b <= buckets; ++b)
        begins_[b] += begins_[b - 1];
    grams_.resize(count);
    std::vector<uint32_t> next(begins_.begin(), begins_.end() - 1);
    eachGram([&](uint32_t gram) { grams_[next[bucketOf(gram)]++] = gram; });
}

size_t OverlapIndex::GramTable::bucketOf(uint32_t gram) const
{
    return shift_ == 64 ? 0 : static_cast<size_t>(uint64_t{gram} * 0x9E3779B97F4A7C15u >> shift_);
}

bool OverlapIndex::GramTable::contains(uint32_t gram) const
{
    const size_t b = bucketOf(gram);
    const auto* first = grams_.data() + begins_[b];
    return std::find(first, grams_.data() + begins_[b + 1], gram) != grams_.data() + begins_[b + 1];
}

OverlapIndex::OverlapIndex(const std::vector<std::string_view>& patterns) : grams_(patterns)
{
    for (const auto p : patterns) {
        inside_.insertEach(p);
        for (size_t k = 1; k < kGram && k <= p.size(); ++k) {
            heads_.insert(shortKey(p.substr(0, k)));
            tails_.insert(shortKey(p.substr(p.size() - k)));
        }
        if (!p.empty() && p.size() < kGram) {
            shorts_.insert(shortKey(p));
            shortLengths_ |= 1u << p.size();
        }
    }
}

bool OverlapIndex::mayOverlap(std::string_view r, Charset charset) const
{
    if (r.empty())
        return true;  // a deletion joins what was apart
    for (size_t i = 0; i + kGram <= r.size(); ++i)
        if (grams_.contains(gramAt(r.data() + i)))
            return true;
    // Most replacements are short: their character starts fit on the stack.
    uint8_t onStack[256];
    std::vector<uint8_t> onHeap(r.size() < sizeof onStack ? 0 : r.size() + 1);
    uint8_t* const starts = onHeap.empty() ? onStack : onHeap.data();
    markCharacterStarts(r, charset, starts);
    for (size_t k = 1; k < kGram && k <= r.size(); ++k)
        if ((starts[k] && tails_.contains(shortKey(r.substr(0, k)))) ||
            (starts[r.size() - k] && heads_.contains(shortKey(r.substr(r.size() - k)))))
            return true;
    for (size_t k = 1; k < kGram && k <= r.size(); ++k) {
        if ((shortLengths_ >> k & 1) == 0)
            continue;
        for (size_t i = 0; i + k <= r.size(); ++i)
            if (starts[i] && starts[i + k] && shorts_.contains(shortKey(r.substr(i, k))))
                return true;
    }
    return r.size() < kGram && inside_.contains(r);
}

}  // namespace kawarin
