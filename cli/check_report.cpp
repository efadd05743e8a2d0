/*
 * Turns the findings of the list check, and the replacement counts of a run, into text for a
 * reader or into JSON. For a finding, wordingOf chooses the messages, and both forms of the report
 * draw on it, so they say the same thing; the JSON form adds the kind, the pair numbers and the
 * quoted entries. Output leaves through a ReportWriter in pieces, and the overloads that return a
 * string gather those pieces. Pairs are indexes from zero in the code and numbers from one in the
 * output. No state is kept between calls.
 */
#include "check_report.h"

#include <algorithm>
#include <cstdio>

#include "substitution.h"
#include "unicode.h"

namespace kawarin::cli {
namespace {

// Indexes become the numbers shown to a reader: index 0 is printed as "1". Counts go through
// std::to_string instead, as they need no shift.
std::string number(size_t index) { return std::to_string(index + 1); }

std::string say(const Voice& voice, Message message, const std::vector<std::string>& arguments = {})
{
    return format(voice, message, {arguments.begin(), arguments.end()});
}

/// What text already spelled like the replacement becomes under the pair's own rule.
std::string grown(const std::string& search, const std::string& replacement)
{
    // A one-pair engine is built for each call, in UTF-8 because the lists' entries are held in
    // UTF-8.
    const Substitution pair({search}, {replacement}, Charset::Utf8);
    Workspace workspace(pair);
    std::string out;
    // When substituteLine returns false the replacement is quoted as it stands, whatever out
    // holds.
    return pair.substituteLine(replacement, out, workspace) ? out : replacement;
}

// Indexes 0 and 2 give "1, 3"; an empty list gives an empty string.
std::string joinedNumbers(const std::vector<size_t>& pairs)
{
    std::string out;
    for (const size_t pair : pairs)
        out += (out.empty() ? "" : ", ") + number(pair);
    return out;
}

/// A finding in words: where it is, what will happen, what to do.
struct Wording {
    std::string heading, sentence, advice;
};

/// The sentence and the suggestion of a finding about pair relations or one pair's entries.
std::pair<std::string, std::string> pairWording(const Finding& f, const CheckedLists& lists, const Voice& voice)
{
    // Both lists are read at f.pair, so it must lie within the shorter one. Unpaired findings
    // break that rule, which is why wordingOf deals with them before calling this.
    const std::string& search = lists.searches[f.pair];
    const std::string& replacement = lists.replacements[f.pair];
    // A finding that names no other pair falls back to its own index, so the lookups by other
    // below stay in range. Where several are named, the first is the one quoted.
    const size_t other = f.others.empty() ? f.pair : f.others.front();
    const std::string n = number(other), otherSearch = lists.searches[other];
    switch (f.kind) {
    case FindingKind::EmptySearch: return {say(voice, Message::CheckEmptySearch), say(voice, Message::CheckEmptySearchAdvice)};
    case FindingKind::Spaces:
        return {say(voice, f.side == ListSide::Search ? Message::CheckSpacesSearch : Message::CheckSpacesReplacement),
                say(voice, Message::CheckSpacesAdvice)};
    case FindingKind::Unchanging: return {say(voice, Message::CheckUnchanging), say(voice, Message::CheckUnchangingAdvice)};
    case FindingKind::Duplicate:
        return {say(voice, Message::CheckDuplicate, {n, search, n}), say(voice, Message::CheckDuplicateAdvice)};
    case FindingKind::ContainedInEarlier:
        return {say(voice, Message::CheckContainedInEarlier, {n, otherSearch, n}),
                say(voice, Message::CheckContainedInEarlierAdvice, {n})};
    case FindingKind::ContainsEarlier:
        return {say(voice, Message::CheckContainsEarlier, {n, otherSearch}),
                say(voice, Message::CheckContainsEarlierAdvice, {n})};
    case FindingKind::Chain:
        return {say(voice, Message::CheckChain, {n, lists.replacements[other], n}),
                say(voice, Message::CheckChainAdvice, {n})};
    case FindingKind::Cycle:
        // The message lists every pair in f.others, but its quoted search text and the advice
        // speak of the first of them.
        return {say(voice, Message::CheckCycle, {joinedNumbers(f.others), n, otherSearch}),
                say(voice, Message::CheckCycleAdvice, {n, otherSearch, lists.replacements[other]})};
    case FindingKind::BeginsWithSearch:
        return {say(voice, Message::CheckBeginsWithSearch, {search, replacement, grown(search, replacement)}),
                say(voice, Message::CheckBeginsWithSearchAdvice, {replacement, search, replacement})};
    case FindingKind::HoldsSearchLater:
        return {say(voice, Message::CheckHoldsSearchLater, {search, replacement, grown(search, replacement)}),
                say(voice, Message::CheckHoldsSearchLaterAdvice, {replacement, replacement, replacement})};
    default: return {say(voice, Message::CheckNeverMatched), say(voice, Message::CheckNeverMatchedAdvice)};
    }
}

Wording wordingOf(const Finding& f, const CheckedLists& lists, const Voice& voice)
{
    // This must come before pairWording: an unpaired entry exists in one list, and its index may
    // be past the end of the other.
    if (f.kind == FindingKind::Unpaired) {
        const bool search = f.side == ListSide::Search;
        const std::vector<std::string>& list = search ? lists.searches : lists.replacements;
        // One finding covers a run of f.count lines starting at f.pair. The heading gives the
        // first line's number and the sentence quotes the first entry as a sample.
        return {say(voice, search ? Message::CheckUnpairedSearch : Message::CheckUnpairedReplacement, {number(f.pair)}),
                say(voice, Message::CheckUnpaired, {std::to_string(f.count), list[f.pair]}),
                say(voice, Message::CheckUnpairedAdvice)};
    }
    auto [sentence, advice] = pairWording(f, lists, voice);
    // The count of lines is optional and adds a second sentence. English needs a space between the
    // two sentences; for other languages they are joined directly.
    if (f.lines) {
        if (voice.language == Language::English)
            sentence += ' ';
        sentence += say(voice, Message::CheckLinesHolding, {lists.replacements[f.pair], std::to_string(*f.lines)});
    }
    return {say(voice, Message::CheckPair, {number(f.pair), lists.searches[f.pair], lists.replacements[f.pair]}),
            std::move(sentence), std::move(advice)};
}

// Entries beyond the shorter list form no pair: five searches and three replacements make 3 pairs.
size_t pairCount(const CheckedLists& lists) { return std::min(lists.searches.size(), lists.replacements.size()); }

std::string json(std::string_view utf8)
{
    std::string out = "\"";
    // The loop header has no step because nextUtf8 moves pos past the character it reads; start
    // remembers where that character began.
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t start = pos;
        bool valid = true;
        const char32_t c = unicode::nextUtf8(utf8, pos, &valid);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
            out += escaped;
        } else {
            // Valid characters are copied byte for byte, without being encoded again. Malformed
            // input becomes U+FFFD, so that it can't make the whole document invalid UTF-8.
            out += valid ? utf8.substr(start, pos - start) : "\uFFFD";
        }
    }
    return out + "\"";
}

std::string kindName(FindingKind kind)
{
    // The enumerator's value is the index here, so the names must stand in the order of
    // FindingKind. A new kind needs its name at the matching position, or later kinds get the
    // wrong name or read past the array.
    static const char* const names[] = {
        "empty-search",       "spaces",           "unchanging",         "duplicate",     "contained-in-earlier",
        "contains-earlier",   "chain",            "cycle",              "begins-with-search",
        "holds-search-later", "never-matched",    "unpaired",
    };
    return names[static_cast<size_t>(kind)];
}

std::string sideName(ListSide side) { return side == ListSide::Search ? "search" : "replacement"; }

// Gives the fields without braces, so that replacementsJson can add a count to the same object.
// The pair must exist in both lists.
std::string entryFields(size_t pair, const CheckedLists& lists)
{
    return "\"pair\": " + number(pair) + ", \"search\": " + json(lists.searches[pair]) +
           ", \"replacement\": " + json(lists.replacements[pair]);
}

std::string unpairedJson(const Finding& f, const CheckedLists& lists)
{
    const std::vector<std::string>& list = f.side == ListSide::Search ? lists.searches : lists.replacements;
    std::string entries;
    // With f.pair 3 and f.count 2 this quotes list[3] and list[4], while "line" is given as 4.
    for (size_t line = f.pair; line < f.pair + f.count; ++line)
        entries += (entries.empty() ? "" : ", ") + json(list[line]);
    return "\"list\": \"" + sideName(f.side) + "\", \"line\": " + number(f.pair) + ", \"entries\": [" + entries + "]";
}

std::string pairsJson(const Finding& f, const CheckedLists& lists)
{
    // The finding's own pair joins the others in ascending order: pair index 4 with others {1}
    // gives "pair": 5 and "pairs": [2, 5]. "entries" follows the same order as "pairs".
    std::vector<size_t> pairs = f.others;
    pairs.push_back(f.pair);
    std::sort(pairs.begin(), pairs.end());
    std::string numbers, entries;
    for (const size_t pair : pairs) {
        numbers += (numbers.empty() ? "" : ", ") + number(pair);
        entries += (entries.empty() ? "{" : ", {") + entryFields(pair, lists) + "}";
    }
    std::string out = "\"pair\": " + number(f.pair) + ", \"pairs\": [" + numbers + "], \"entries\": [" + entries + "]";
    if (f.kind == FindingKind::Spaces)
        out += ", \"list\": \"" + sideName(f.side) + "\"";
    // Left out when no count was made, so a missing field differs from a count of 0.
    if (f.lines)
        out += ", \"lines\": " + std::to_string(*f.lines);
    return out;
}

std::string findingJson(const Finding& f, const CheckedLists& lists, const Voice& voice)
{
    // The heading goes unused here, since the pair or line numbers are fields of their own.
    const Wording wording = wordingOf(f, lists, voice);
    return "{\"kind\": \"" + kindName(f.kind) + "\", " +
           (f.kind == FindingKind::Unpaired ? unpairedJson(f, lists) : pairsJson(f, lists)) +
           ", \"message\": " + json(wording.sentence) + ", \"suggestion\": " + json(wording.advice) + "}";
}

void replacementsJson(const CheckedLists& lists, const std::vector<uint64_t>& counts, const ReportWriter& write)
{
    write("\"replacements\": [");
    // Keeps the index within the counts and both lists, whichever is shortest.
    const size_t pairs = std::min(counts.size(), pairCount(lists));
    for (size_t pair = 0; pair < pairs; ++pair)
        write(std::string(pair == 0 ? "\n" : ",\n") + "  {" + entryFields(pair, lists) +
              ", \"count\": " + std::to_string(counts[pair]) + "}");
    // An empty array closes on the same line, as "[]".
    write(pairs == 0 ? "]" : "\n]");
}

}  // namespace

void describeFindings(const std::vector<Finding>& findings, const CheckedLists& lists, const Voice& voice,
                      const ReportWriter& write)
{
    // The label is the same for each finding, so it is formatted once.
    const std::string suggestion = say(voice, Message::CheckSuggestion);
    for (const Finding& finding : findings) {
        const Wording wording = wordingOf(finding, lists, voice);
        write(wording.heading + "\n  " + wording.sentence + "\n  " + suggestion + wording.advice + "\n\n");
    }
    const std::string pairs = std::to_string(pairCount(lists));
    if (findings.empty())
        write(say(voice, Message::CheckNothingFound, {pairs}) + "\n");
    else
        write(say(voice, Message::CheckSummary, {std::to_string(findings.size()), pairs}) + "\n");
}

void findingsJson(const std::vector<Finding>& findings, const CheckedLists& lists, Language language,
                  const std::vector<uint64_t>* counts, const ReportWriter& write)
{
    // The messages are formatted in UTF-8 whatever encoding the reader's voice has, because json()
    // decodes them as UTF-8.
    const Voice utf8{language, Encoding::Utf8};
    write("{\"pairs\": " + std::to_string(pairCount(lists)) + ", \"findings\": [");
    for (size_t i = 0; i < findings.size(); ++i)
        write(std::string(i == 0 ? "\n" : ",\n") + "  " + findingJson(findings[i], lists, utf8));
    write(findings.empty() ? "]" : "\n]");
    // A null pointer leaves the "replacements" member out altogether, rather than writing it
    // empty.
    if (counts) {
        write(", ");
        replacementsJson(lists, *counts, write);
    }
    write("}\n");
}

std::string describeFindings(const std::vector<Finding>& findings, const CheckedLists& lists, const Voice& voice)
{
    std::string out;
    describeFindings(findings, lists, voice, [&](std::string_view piece) { out += piece; });
    return out;
}

std::string findingsJson(const std::vector<Finding>& findings, const CheckedLists& lists, Language language,
                         const std::vector<uint64_t>* counts)
{
    std::string out;
    findingsJson(findings, lists, language, counts, [&](std::string_view piece) { out += piece; });
    return out;
}

void statsText(const CheckedLists& lists, const std::vector<uint64_t>& counts, size_t failedFiles,
               const std::array<uint64_t, kStrategies>* strategies, const Voice& voice, const ReportWriter& write)
{
    // The line is put together in UTF-8, arrow included, and converted as a whole. The index must
    // be within both lists, so counts may not be longer than either.
    const auto pairText = [&](size_t i) {
        return inCharset(number(i) + ": " + lists.searches[i] + " → " + lists.replacements[i], voice);
    };
    write(say(voice, Message::StatsHeader, {std::to_string(counts.size())}) + "\n");
    for (size_t i = 0; i < counts.size(); ++i) {
        // The largest 64-bit count has 20 digits; with two spaces and the terminating zero that is
        // 23 bytes. Smaller counts are right-aligned to ten columns.
        char count[32];
        std::snprintf(count, sizeof count, "%10llu  ", static_cast<unsigned long long>(counts[i]));
        write(count + pairText(i) + "\n");
    }
    // With failed files a zero may just mean that the pair's text was not counted, so no pair is
    // called unmatched.
    if (failedFiles > 0) {
        write(say(voice, Message::StatsFilesFailed, {std::to_string(failedFiles)}) + "\n");
    } else {
        const auto neverMatched = std::count(counts.begin(), counts.end(), uint64_t{0});
        write(say(voice, Message::StatsNeverMatched, {std::to_string(neverMatched)}) + "\n");
        for (size_t i = 0; i < counts.size(); ++i)
            if (counts[i] == 0)
                write("  " + pairText(i) + "\n");
    }
    if (!strategies)
        return;
    std::string line = "lines worked by strategy:";  // the engine's own names, in every language
    // Strategy values must run from 0 to kStrategies - 1, since the index is cast straight to the
    // enumeration.
    for (size_t s = 0; s < kStrategies; ++s)
        line += std::string(s ? ", " : " ") + strategyName(Strategy(s)) + " " + std::to_string((*strategies)[s]);
    write(line + "\n");
}

void statsJson(const CheckedLists& lists, const std::vector<uint64_t>& counts, const std::vector<TextReadAs>& texts,
               size_t failedFiles, const ReportWriter& write)
{
    write("{");
    replacementsJson(lists, counts, write);
    // The leading comma is right even without pairs, as replacementsJson writes its member in that
    // case too.
    write(", \"files\": [");
    for (size_t i = 0; i < texts.size(); ++i)
        write(std::string(i == 0 ? "\n" : ",\n") + "  {\"file\": " + json(texts[i].file) + ", \"text\": " +
              json(texts[i].text) + ", \"lists\": " + json(texts[i].lists) + "}");
    write(texts.empty() ? "]" : "\n]");
    if (failedFiles > 0)
        write(", \"failed\": " + std::to_string(failedFiles));
    write("}\n");
}

}  // namespace kawarin::cli
