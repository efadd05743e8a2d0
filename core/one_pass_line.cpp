#include "one_pass_line.h"

#include <algorithm>
#include <map>

#include "boundary_check.h"

namespace kawarin::detail {

OnePassLine::OnePassLine(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts)
    : sub_(sub), engine_(engine), counts_(counts), charset_(sub.charset())
{
}

// A UTF-8 boundary depends only on the byte there, which only an overlapping replacement could
// change: an occurrence that is not a match now never will be.
bool OnePassLine::fits(std::string_view line, LineHits hits)
{
    auto& found = occurrences_;
    found.clear();
    for (const auto* hit = hits.first; hit != hits.last; ++hit) {
        const CompiledPairs::PatternFacts& facts = engine_.facts[hit->pattern];
        const size_t start = hit->start - hits.offset;
        const size_t end = start + facts.length;
        if (hit->start < hits.offset || end > line.size() || !engine_.settled(hit->pattern))
            return false;
        const auto splits = [&](size_t at) { return !isBoundary(ByteText{line}, at, Charset::Utf8); };
        if (charset_ == Charset::Utf8 && (splits(start) || splits(end)))
            continue;
        found.push_back({start, end, facts.firstPair, false});
    }
    const auto byStart = [](const Occurrence& a, const Occurrence& b) { return a.start < b.start; };
    if (!std::is_sorted(found.begin(), found.end(), byStart))
        std::sort(found.begin(), found.end(), byStart);
    return (charset_ != Charset::Cp932 && charset_ != Charset::EucJp) || dropSplitCharacters(line);
}

bool OnePassLine::run(std::string_view line)
{
    auto& found = occurrences_;
    if (found.empty())
        return false;
    for (size_t first = 0; first < found.size();) {
        size_t last = first + 1, reach = found[first].end;
        for (; last < found.size() && found[last].start < reach; ++last)
            reach = std::max(reach, found[last].end);
        chooseInCluster(first, last);
        first = last;
    }
    std::string& out = current_;
    out.clear();
    out.reserve(line.size());
    size_t copied = 0;
    for (const Occurrence& o : found) {
        if (!o.chosen)
            continue;
        out.append(line, copied, o.start - copied);
        out += sub_.replacement(o.pair);
        copied = o.end;
        ++counts_[o.pair];
    }
    out.append(line, copied);
    return true;
}

// In CP932 and EUC-JP where a character starts depends on the bytes before it. Replacements
// here start and end on character starts and end in whole characters, so the text around them
// keeps its characters, and an occurrence is one in the line as it was, or never; unless a
// stray lead byte just before an occurrence could join the first byte of its replacement.
// False when one does.
bool OnePassLine::dropSplitCharacters(std::string_view line)
{
    auto& found = occurrences_;
    size_t reach = 0;
    for (const Occurrence& o : found)
        reach = std::max(reach, o.end);
    characterStarts_.clear();
    size_t kept = 0;
    bool stray = false;
    for (size_t k = 0; k < found.size(); ++k) {
        const Occurrence o = found[k];
        bool strayBefore = false;
        if (!startsCharacterIn(line, o.start, reach, &strayBefore) || !startsCharacterIn(line, o.end, reach))
            continue;
        stray = stray || strayBefore;
        found[kept++] = o;
    }
    found.resize(kept);
    return !stray;
}

// Whether a character starts at `at` (up to `reach`); and, when asked, whether the character
// before it is a lone lead byte (a character longer than a byte is whole).
bool OnePassLine::startsCharacterIn(std::string_view line, size_t at, size_t reach, bool* strayLeadBefore)
{
    if (charset_ == Charset::Cp932) {
        // The run of lead-range bytes before a place tells; only a long run sends it to the table.
        const size_t run = Cp932Rule::leadRun(ByteText{line}, at, engine_.limits.sjisReadBack);
        if (run <= engine_.limits.sjisReadBack) {
            if (strayLeadBefore)
                *strayLeadBefore = run % 2 == 1;  // the last byte of the run starts a character
            return Cp932Rule::startsAfterRun(ByteText{line}, at, run);
        }
    }
    if (characterStarts_.empty())
        readCharacterStarts(line, reach);
    const auto& starts = characterStarts_;
    if (strayLeadBefore && at > 0 && starts[at - 1]) {
        const auto b = static_cast<unsigned char>(line[at - 1]);
        *strayLeadBefore = mayJoinNext(b, charset_);
    }
    return starts[at] != 0;
}

// Where characters start, read from the line's start up to `reach`; in EUC-JP that can take
// every byte before a place.
void OnePassLine::readCharacterStarts(std::string_view line, size_t reach)
{
    auto& starts = characterStarts_;
    starts.assign(reach + 1, 0);
    size_t p = 0;
    for (; p < reach; p += characterLength(ByteText{line}, p, charset_))
        starts[p] = 1;
    if (p == reach)
        starts[p] = 1;
}

// Occurrences that overlap each other: by pair, then from the left, each is replaced unless it
// overlaps one replaced before it. Clusters are mostly small; in a long run of overlapping
// occurrences ("abab…" with 「ab」 and 「ba」) those replaced are kept by place, so that each
// check is a look-up rather than a pass over the cluster.
void OnePassLine::chooseInCluster(size_t first, size_t last)
{
    auto& found = occurrences_;
    if (last - first == 1) {
        found[first].chosen = true;
        return;
    }
    auto& order = clusterOrder_;
    order.clear();
    for (size_t k = first; k < last; ++k)
        order.push_back(k);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return found[a].pair < found[b].pair; });
    if (last - first <= engine_.limits.smallCluster) {
        for (const size_t k : order) {
            bool free = true;
            for (size_t m = first; m < last && free; ++m)
                free = !(found[m].chosen && found[m].start < found[k].end && found[k].start < found[m].end);
            found[k].chosen = free;
        }
        return;
    }
    // Those replaced do not overlap one another: only the nearest on each side can touch a place.
    std::map<size_t, size_t> replaced;  // start -> end
    for (const size_t k : order) {
        const Occurrence& o = found[k];
        const auto after = replaced.lower_bound(o.start);
        const bool free = (after == replaced.end() || after->first >= o.end) &&
                          (after == replaced.begin() || std::prev(after)->second <= o.start);
        found[k].chosen = free;
        if (free)
            replaced.emplace_hint(after, o.start, o.end);
    }
}

}  // namespace kawarin::detail
