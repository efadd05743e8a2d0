#include "list_check.h"

#include <algorithm>
#include <limits>
#include <set>
#include <tuple>
#include <unordered_map>

namespace kawarin::cli {
namespace {

constexpr uint32_t noText = std::numeric_limits<uint32_t>::max();

bool startsWithSpace(std::string_view entry)
{
    return entry.starts_with(' ') || entry.starts_with('\t') || entry.starts_with("\u3000");
}

bool endsWithSpace(std::string_view entry)
{
    return entry.ends_with(' ') || entry.ends_with('\t') || entry.ends_with("\u3000");
}

/// Where each character of a UTF-8 text begins, and its end.
std::vector<size_t> characterBounds(std::string_view text)
{
    std::vector<size_t> bounds;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            bounds.push_back(i);
    bounds.push_back(text.size());
    return bounds;
}

/// The distinct search texts, each with the pairs that search it. Looking up a text's
/// substrings of only the lengths search texts come in keeps a list of many short entries
/// linear instead of comparing every pair with every other.
class SearchIndex {
public:
    SearchIndex(const std::vector<std::string>& searches, size_t pairs) : idOfPair_(pairs, noText)
    {
        for (size_t pair = 0; pair < pairs; ++pair) {
            const std::string& text = searches[pair];
            if (text.empty())
                continue;
            const auto [at, added] = ids_.try_emplace(text, static_cast<uint32_t>(pairsOf_.size()));
            if (added)
                pairsOf_.emplace_back();
            pairsOf_[at->second].push_back(pair);
            idOfPair_[pair] = at->second;
            hasLength_.resize(std::max(hasLength_.size(), text.size() + 1));
            hasLength_[text.size()] = true;
        }
    }

    size_t textCount() const { return pairsOf_.size(); }
    /// The pairs that search text `id`, in order.
    const std::vector<size_t>& pairsOf(uint32_t id) const { return pairsOf_[id]; }
    uint32_t idOf(size_t pair) const { return idOfPair_[pair]; }

    /// The search texts that `text` holds on character boundaries, itself included, by id.
    std::vector<uint32_t> heldBy(std::string_view text) const
    {
        std::vector<uint32_t> held;
        const std::vector<size_t> bounds = characterBounds(text);
        for (size_t a = 0; a < bounds.size(); ++a)
            for (size_t b = a + 1; b < bounds.size() && bounds[b] - bounds[a] < hasLength_.size(); ++b)
                if (hasLength_[bounds[b] - bounds[a]])
                    if (const auto found = ids_.find(text.substr(bounds[a], bounds[b] - bounds[a])); found != ids_.end())
                        held.push_back(found->second);
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        return held;
    }

private:
    std::unordered_map<std::string_view, uint32_t> ids_;
    std::vector<std::vector<size_t>> pairsOf_;
    std::vector<uint32_t> idOfPair_;
    std::vector<bool> hasLength_;
};

void addEntryFindings(const std::vector<std::string>& searches, const std::vector<std::string>& replacements,
                      size_t pairs, std::vector<Finding>& findings)
{
    for (size_t pair = 0; pair < pairs; ++pair) {
        const std::string& search = searches[pair];
        const std::string& replacement = replacements[pair];
        if (search.empty()) {
            findings.push_back({FindingKind::EmptySearch, pair});
            continue;
        }
        if (startsWithSpace(search) || endsWithSpace(search))
            findings.push_back({FindingKind::Spaces, pair, {}, ListSide::Search});
        if (startsWithSpace(replacement) || endsWithSpace(replacement))
            findings.push_back({FindingKind::Spaces, pair, {}, ListSide::Replacement});
        if (replacement == search)
            findings.push_back({FindingKind::Unchanging, pair});
        else if (replacement.starts_with(search))
            findings.push_back({FindingKind::BeginsWithSearch, pair});
        else if (replacementHoldsSearch(search, replacement))
            findings.push_back({FindingKind::HoldsSearchLater, pair});
    }
}

// Reported once, at the later pair, against the first pair with the same search text: the
// duplicates of a text meet the same texts as its first pair. Where the earlier pair's
// replacement holds the longer text, the later pair finds it just there: that is a chain.
void addSearchOverlaps(const SearchIndex& index, const std::vector<std::string>& searches,
                       const std::vector<std::string>& replacements, std::vector<Finding>& findings)
{
    for (uint32_t id = 0; id < index.textCount(); ++id) {
        const std::vector<size_t>& pairs = index.pairsOf(id);
        for (size_t k = 1; k < pairs.size(); ++k)
            findings.push_back({FindingKind::Duplicate, pairs[k], {pairs.front()}});
        for (const uint32_t inner : index.heldBy(searches[pairs.front()])) {
            if (inner == id)
                continue;
            const size_t innerPair = index.pairsOf(inner).front();
            if (innerPair < pairs.front()) {
                if (replacements[innerPair].find(searches[pairs.front()]) == std::string::npos)
                    findings.push_back({FindingKind::ContainsEarlier, pairs.front(), {innerPair}});
            } else {
                findings.push_back({FindingKind::ContainedInEarlier, innerPair, {pairs.front()}});
            }
        }
    }
}

/// Which pairs' replacements hold which pairs' search texts: forward to the next later pair
/// with that text (a chain), back to the first earlier one (what a cycle closes on).
struct Feeding {
    std::vector<std::vector<size_t>> forward;
    std::vector<std::pair<size_t, size_t>> back;  ///< (pair, earlier pair it feeds)
};

Feeding feedingOf(const SearchIndex& index, const std::vector<std::string>& replacements, size_t pairs)
{
    Feeding feeding{std::vector<std::vector<size_t>>(pairs), {}};
    for (size_t pair = 0; pair < pairs; ++pair) {
        if (index.idOf(pair) == noText)
            continue;
        for (const uint32_t id : index.heldBy(replacements[pair])) {
            if (id == index.idOf(pair))
                continue;  // its own search text: the pair meets itself, reported on its own
            const std::vector<size_t>& with = index.pairsOf(id);
            const auto later = std::upper_bound(with.begin(), with.end(), pair);
            if (later != with.end())
                feeding.forward[pair].push_back(*later);
            if (with.front() < pair)
                feeding.back.emplace_back(pair, with.front());
        }
    }
    return feeding;
}

/// The pairs on a shortest chain from `from` to each pair it reaches (the last step for each).
class ChainSearch {
public:
    explicit ChainSearch(const Feeding& feeding) : feeding_(feeding), step_(feeding.forward.size(), unreached) {}

    /// The pairs from `from` up to, not including, `to`; empty when no chain leads there.
    std::vector<size_t> path(size_t from, size_t to)
    {
        if (from != from_)
            reachFrom(from);
        std::vector<size_t> path;
        if (step_[to] == unreached)
            return path;
        for (size_t at = step_[to]; at != from; at = step_[at])
            path.push_back(at);
        path.push_back(from);
        std::reverse(path.begin(), path.end());
        return path;
    }

private:
    static constexpr size_t unreached = std::numeric_limits<size_t>::max();

    void reachFrom(size_t from)
    {
        for (const size_t pair : reached_)
            step_[pair] = unreached;
        reached_.assign(1, from);
        from_ = from;
        for (size_t next = 0; next < reached_.size(); ++next)
            for (const size_t to : feeding_.forward[reached_[next]])
                if (step_[to] == unreached && to != from) {
                    step_[to] = reached_[next];
                    reached_.push_back(to);
                }
    }

    const Feeding& feeding_;
    std::vector<size_t> step_;
    std::vector<size_t> reached_;
    size_t from_ = unreached;
};

void addChainsAndCycles(const SearchIndex& index, const std::vector<std::string>& replacements, size_t pairs,
                        std::vector<Finding>& findings)
{
    Feeding feeding = feedingOf(index, replacements, pairs);
    // Grouped by the pair a cycle starts at, each start is searched from once.
    std::sort(feeding.back.begin(), feeding.back.end(),
              [](const auto& a, const auto& b) { return std::tie(a.second, a.first) < std::tie(b.second, b.first); });
    ChainSearch chains(feeding);
    std::set<std::pair<size_t, size_t>> swaps;  // two-pair cycles: their chain is the cycle
    for (const auto& [pair, start] : feeding.back) {
        const std::vector<size_t> path = chains.path(start, pair);
        if (path.empty())
            continue;
        findings.push_back({FindingKind::Cycle, pair, path});
        if (path.size() == 1)
            swaps.emplace(start, pair);
    }
    for (size_t pair = 0; pair < pairs; ++pair)
        for (const size_t later : feeding.forward[pair])
            if (!swaps.contains({pair, later}))
                findings.push_back({FindingKind::Chain, later, {pair}});
}

void addTextFindings(const TextFacts& texts, size_t pairs, const std::vector<std::string>& searches,
                     std::vector<Finding>& findings)
{
    for (Finding& finding : findings)
        if (finding.kind == FindingKind::BeginsWithSearch || finding.kind == FindingKind::HoldsSearchLater)
            finding.lines = finding.pair < texts.linesHolding.size() ? texts.linesHolding[finding.pair] : 0;
    for (size_t pair = 0; pair < pairs && pair < texts.replacements.size(); ++pair)
        if (!searches[pair].empty() && texts.replacements[pair] == 0)
            findings.push_back({FindingKind::NeverMatched, pair});
}

void addUnpaired(const std::vector<std::string>& searches, const std::vector<std::string>& replacements,
                 size_t pairs, std::vector<Finding>& findings)
{
    if (searches.size() > pairs)
        findings.push_back({FindingKind::Unpaired, pairs, {}, ListSide::Search, searches.size() - pairs});
    if (replacements.size() > pairs)
        findings.push_back({FindingKind::Unpaired, pairs, {}, ListSide::Replacement, replacements.size() - pairs});
}

}  // namespace

bool replacementHoldsSearch(std::string_view search, std::string_view replacement)
{
    return !search.empty() && replacement != search && replacement.find(search) != std::string_view::npos;
}

std::vector<Finding> checkLists(const std::vector<std::string>& searches, const std::vector<std::string>& replacements,
                                const TextFacts* texts)
{
    const size_t pairs = std::min(searches.size(), replacements.size());
    std::vector<Finding> findings;
    const SearchIndex index(searches, pairs);
    addEntryFindings(searches, replacements, pairs, findings);
    addSearchOverlaps(index, searches, replacements, findings);
    addChainsAndCycles(index, replacements, pairs, findings);
    if (texts)
        addTextFindings(*texts, pairs, searches, findings);
    addUnpaired(searches, replacements, pairs, findings);
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.pair, a.kind, a.side, a.others) < std::tie(b.pair, b.kind, b.side, b.others);
    });
    return findings;
}

}  // namespace kawarin::cli
