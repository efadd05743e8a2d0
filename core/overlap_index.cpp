#include "overlap_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "boundary_check.h"

namespace kawarin {
namespace {

constexpr size_t kGram = 4;

// A UTF-8 continuation byte: 10xxxxxx. No character of valid UTF-8 starts with one.
bool continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

uint32_t gramAt(const char* at)
{
    uint32_t gram;
    std::memcpy(&gram, at, kGram);
    return gram;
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

}  // namespace

uint64_t* OverlapIndex::ShortStrings::page(unsigned char first)
{
    std::unique_ptr<uint64_t[]>& bits = threes_[first];
    if (!bits)
        bits = std::make_unique<uint64_t[]>(kPage);  // zeroed
    return bits.get();
}

void OverlapIndex::ShortStrings::insert(std::string_view s)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    switch (s.size()) {
    case 1: set(ones_.data(), b[0]); break;
    case 2: set(twos_.data(), size_t{b[0]} << 8 | b[1]); break;
    case 3: set(page(b[0]), size_t{b[1]} << 8 | b[2]); break;
    default: break;
    }
}

void OverlapIndex::ShortStrings::insertEach(std::string_view s)
{
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n; ++i)
        set(ones_.data(), b[i]);
    for (size_t i = 0; i + 1 < n; ++i)
        set(twos_.data(), size_t{b[i]} << 8 | b[i + 1]);
    for (size_t i = 0; i + 2 < n; ++i)
        set(page(b[i]), size_t{b[i + 1]} << 8 | b[i + 2]);
}

OverlapIndex::GramTable::GramTable(std::span<const std::string_view> patterns, bool sampled)
{
    const auto eachGram = [&](auto&& use) {
        for (const auto p : patterns) {
            if (p.size() < kGram)
                continue;
            use(gramAt(p.data()));
            for (size_t i = 1; i + kGram <= p.size(); ++i)
                if (!sampled || !continues(p[i]))
                    use(gramAt(p.data() + i));
        }
    };
    size_t most = 0;  // sampling files fewer
    for (const auto p : patterns)
        most += p.size() < kGram ? 0 : p.size() - kGram + 1;
    size_t buckets = 1;  // at most about eight grams a bucket
    while (buckets * 8 < most) {
        buckets *= 2;
        --shift_;
    }
    begins_.assign(buckets + 1, 0);
    // With many grams the buckets are far larger than the cache: each gram's is fetched sixteen
    // grams before it is used, so that the misses overlap.
    const auto eachAhead = [&](auto&& fetch, auto&& use) {
        constexpr size_t kAhead = 16;
        uint32_t waiting[kAhead];
        size_t seen = 0;
        eachGram([&](uint32_t gram) {
            fetch(gram);
            if (seen >= kAhead)
                use(waiting[seen % kAhead]);
            waiting[seen++ % kAhead] = gram;
        });
        for (size_t k = seen > kAhead ? seen - kAhead : 0; k < seen; ++k)
            use(waiting[k % kAhead]);
    };
    // Counted into each bucket's end, then filed from the end back: each bucket's entry ends
    // where it starts, with no second table of places (a million texts would need 8 MB more).
    eachAhead([&](uint32_t gram) { __builtin_prefetch(&begins_[bucketOf(gram)]); },
              [&](uint32_t gram) { ++begins_[bucketOf(gram)]; });
    for (size_t b = 1; b <= buckets; ++b)
        begins_[b] += begins_[b - 1];
    grams_.resize(begins_.back());
    eachAhead([&](uint32_t gram) { __builtin_prefetch(&begins_[bucketOf(gram)]); },
              [&](uint32_t gram) { grams_[--begins_[bucketOf(gram)]] = gram; });
}

size_t OverlapIndex::GramTable::bucketOf(uint32_t gram) const
{
    return shift_ == 64 ? 0 : static_cast<size_t>(uint64_t{gram} * 0x9E3779B97F4A7C15u >> shift_);
}

void OverlapIndex::GramTable::fetchAhead(const char* gram, bool bucketFetched) const
{
    const size_t b = bucketOf(gramAt(gram));
    if (bucketFetched)
        __builtin_prefetch(grams_.data() + begins_[b]);
    else
        __builtin_prefetch(begins_.data() + b);
}

bool OverlapIndex::GramTable::contains(uint32_t gram) const
{
    const size_t b = bucketOf(gram);
    const auto* first = grams_.data() + begins_[b];
    return std::find(first, grams_.data() + begins_[b + 1], gram) != grams_.data() + begins_[b + 1];
}

// Sampling is safe when no pattern starts with a continuation byte: see mayOverlap.
OverlapIndex::OverlapIndex(std::span<const std::string_view> patterns, bool shortReplacements)
    : sampled_(std::none_of(patterns.begin(), patterns.end(), [](auto p) { return !p.empty() && continues(p[0]); })),
      grams_(patterns, sampled_), insideFiled_(shortReplacements)
{
    for (const auto p : patterns) {
        for (size_t k = 1; k < kGram && k <= p.size(); ++k) {
            heads_.insert(p.substr(0, k));
            tails_.insert(p.substr(p.size() - k));
        }
        if (!p.empty() && p.size() < kGram) {
            shorts_.insert(p);
            shortLengths_ |= 1u << p.size();
        }
        if (insideFiled_)
            inside_.insertEach(p);
    }
}

bool OverlapIndex::mayOverlap(std::string_view r, Charset charset) const
{
    if (r.empty())
        return true;  // a deletion joins what was apart
    // An occurrence holding four bytes of r holds those that start where it or r starts, and
    // each of those two starts with a byte that continues no character in both texts. So grams
    // filed where characters may start meet r's grams where r's characters may start.
    if (sampled_ && r.size() >= kGram && continues(r[0]))
        return true;  // would need the grams of patterns where characters go on
    for (size_t i = 0; i + kGram <= r.size(); ++i)
        if ((i == 0 || !sampled_ || !continues(r[i])) && grams_.contains(gramAt(r.data() + i)))
            return true;
    // Most replacements are short: their character starts fit on the stack.
    uint8_t onStack[256];
    std::vector<uint8_t> onHeap(r.size() < sizeof onStack ? 0 : r.size() + 1);
    uint8_t* const starts = onHeap.empty() ? onStack : onHeap.data();
    markCharacterStarts(r, charset, starts);
    for (size_t k = 1; k < kGram && k <= r.size(); ++k)
        if ((starts[k] && tails_.contains(r.substr(0, k))) ||
            (starts[r.size() - k] && heads_.contains(r.substr(r.size() - k))))
            return true;
    for (size_t k = 1; k < kGram && k <= r.size(); ++k) {
        if ((shortLengths_ >> k & 1) == 0)
            continue;
        for (size_t i = 0; i + k <= r.size(); ++i)  // a text starts as the patterns do
            if (starts[i] && starts[i + k] && !(sampled_ && continues(r[i])) && shorts_.contains(r.substr(i, k)))
                return true;
    }
    return r.size() < kGram && (!insideFiled_ || inside_.contains(r));
}

}  // namespace kawarin
