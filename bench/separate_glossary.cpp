/*
 * Picks a glossary greedily from a ranked candidate list. A scan of the text, line by line, first
 * builds a graph linking candidates whose occurrences overlap; the selection then walks the
 * candidates in order and skips each one linked to an earlier choice. Candidate indices tie the
 * two steps together.
 */
#include "separate_glossary.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include "gram_scanner.h"

namespace kawarin::bench {
namespace {

/// Pairs of candidates with overlapping occurrences somewhere in the text, as (smaller, larger).
std::vector<std::vector<uint32_t>> conflicts(std::string_view text, const std::vector<std::string>& candidates)
{
    const std::vector<std::string_view> patterns(candidates.begin(), candidates.end());
    const GramScanner scanner(patterns);
    std::unordered_set<uint64_t> seen;
    std::vector<std::vector<uint32_t>> neighbours(candidates.size());
    const auto link = [&](uint32_t a, uint32_t b) {
        // The smaller index fills the high half, so (5, 2) and (2, 5) share one key and are linked
        // once.
        if (a == b || !seen.insert(uint64_t{std::min(a, b)} << 32 | std::max(a, b)).second)
            return;
        neighbours[a].push_back(b);
        neighbours[b].push_back(a);
    };
    std::vector<GramScanner::Hit> hits;
    std::vector<GramScanner::Hit> open;  // occurrences still reaching the current start
    for (size_t begin = 0; begin < text.size();) {
        const size_t end = std::min(text.find('\n', begin), text.size());
        hits.clear();
        scanner.collect(text.substr(begin, end - begin), 0, end - begin, hits);
        // Ascending starts let an occurrence that ended be dropped for good.
        std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        open.clear();
        for (const auto& hit : hits) {
            // Ends are exclusive: 3 bytes from 0 do not overlap a hit at 3.
            std::erase_if(open, [&](const auto& o) { return o.start + candidates[o.pattern].size() <= hit.start; });
            for (const auto& o : open)
                link(o.pattern, hit.pattern);
            open.push_back(hit);
        }
        begin = end + 1;
    }
    return neighbours;
}

}  // namespace

std::vector<std::string> separateGlossary(std::string_view text, const std::vector<std::string>& candidates,
                                          size_t pairs)
{
    const auto neighbours = conflicts(text, candidates);
    std::vector<uint8_t> chosen(candidates.size(), 0);
    std::vector<std::string> glossary;
    for (uint32_t i = 0; i < candidates.size() && glossary.size() < pairs; ++i) {
        // With links 0-1 and 1-2, 0 is taken, 1 skipped and 2 taken; the result may hold fewer
        // than `pairs`.
        if (std::any_of(neighbours[i].begin(), neighbours[i].end(), [&](uint32_t j) { return chosen[j]; }))
            continue;
        chosen[i] = 1;
        glossary.push_back(candidates[i]);
    }
    return glossary;
}

}  // namespace kawarin::bench
