#include "overlap_index.h"

#include <algorithm>
#include <cstring>

namespace kawarin {
namespace {

constexpr size_t kGram = 4;

uint32_t gramAt(const char* at)
{
    uint32_t gram;
    std::memcpy(&gram, at, kGram);
    return gram;
}

}  // namespace

OverlapIndex::OverlapIndex(const std::vector<std::string_view>& patterns) : patterns_(patterns)
{
    for (const auto p : patterns) {
        for (size_t i = 0; i + kGram <= p.size(); ++i)
            grams_.insert(gramAt(p.data() + i));
        for (size_t k = 1; k < kGram && k <= p.size(); ++k) {
            heads_.emplace(p.substr(0, k));
            tails_.emplace(p.substr(p.size() - k));
        }
        if (!p.empty() && p.size() < kGram)
            shorts_.emplace(p);
    }
}

bool OverlapIndex::mayOverlap(std::string_view r) const
{
    if (r.empty())
        return true;  // a deletion joins what was apart
    for (size_t i = 0; i + kGram <= r.size(); ++i)
        if (grams_.count(gramAt(r.data() + i)))
            return true;
    for (size_t k = 1; k < kGram && k <= r.size(); ++k)
        if (tails_.count(std::string(r.substr(0, k))) || heads_.count(std::string(r.substr(r.size() - k))))
            return true;
    for (size_t i = 0; i < r.size(); ++i)
        for (size_t k = 1; k < kGram && i + k <= r.size(); ++k)
            if (shorts_.count(std::string(r.substr(i, k))))
                return true;
    if (r.size() < kGram)
        return std::any_of(patterns_.begin(), patterns_.end(),
                           [&](std::string_view p) { return p.find(r) != std::string_view::npos; });
    return false;
}

}  // namespace kawarin
