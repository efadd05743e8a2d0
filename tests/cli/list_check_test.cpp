// The list checker: what it finds in small lists, compared with a plain pairwise search on
// random ones, and how it words its findings.
#include "list_check.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

#include "check_report.h"
#include "encoding.h"

using namespace kawarin;
using namespace kawarin::cli;

namespace {

using Entries = std::vector<std::string>;

// "kind pair[ others]", pairs numbered from 1 as the report numbers them.
std::string summary(const std::vector<Finding>& findings)
{
    // Indexed by the numeric value of FindingKind, so the names have to stand in the enum's order;
    // a kind added to the enum without a name here would read past the end of the array.
    static const char* const kinds[] = {"empty-search", "spaces", "unchanging", "duplicate", "contained-in-earlier",
                                        "contains-earlier", "chain", "cycle", "begins-with-search",
                                        "holds-search-later", "never-matched", "unpaired"};
    std::ostringstream out;
    for (const Finding& f : findings) {
        // The loop variable is a reference into the vector, so comparing addresses singles out the
        // first finding and puts the separator only between findings. On an empty vector the body
        // never runs and front() is not called.
        if (&f != &findings.front())
            out << "; ";
        // Pair indexes in a Finding count from 0; the +1 here and below turns index 2 into "3".
        out << kinds[static_cast<size_t>(f.kind)] << ' ' << f.pair + 1;
        for (const size_t other : f.others)
            out << ' ' << other + 1;
        // The side is printed only for the two kinds whose expected strings name a list; for the
        // others it would be noise in the table below.
        if (f.kind == FindingKind::Spaces || f.kind == FindingKind::Unpaired)
            out << (f.side == ListSide::Search ? " search" : " replacement");
        if (f.kind == FindingKind::Unpaired)
            out << " x" << f.count;
        // An absent line count prints nothing, while a present one prints even when it is 0, so
        // the two stay distinguishable in a failed comparison.
        if (f.lines)
            out << " lines=" << *f.lines;
    }
    return out.str();
}

// One row of the table: entries with the same index in the two lists form a pair, and the lists
// may differ in length on purpose. An empty expected string demands that there be no finding at
// all.
struct ListCase {
    const char* what;
    Entries searches;
    Entries replacements;
    std::string expected;
};

// The whole summary is compared, so an extra finding, a missing one or a changed order each fail a
// row. No TextFacts are passed, which is why no row expects "never-matched" or "lines=".
TEST(ListCheck, FindsWhatEachSmallListWillDo)
{
    // A cycle is written with its closing pair first and then the path leading to it. With a→b,
    // b→c, c→a, pair 1 feeds 2 and 2 feeds 3, and pair 3 brings back "a", which pair 1 searched:
    // "cycle 3 1 2".
    const ListCase cases[] = {
        {"nothing to say", {"a", "b", "猫"}, {"x", "y", "犬"}, ""},
        {"an empty replacement deletes, as meant", {"a"}, {""}, ""},
        {"duplicate search text", {"a", "b", "a"}, {"x", "y", "z"}, "duplicate 3 1"},
        {"chain a→b, b→c", {"a", "b"}, {"b", "c"}, "chain 2 1"},
        {"the same pairs the other way round chain nothing", {"b", "a"}, {"c", "b"}, ""},
        {"swap a→b, b→a is a cycle, not also a chain", {"a", "b"}, {"b", "a"}, "cycle 2 1"},
        {"three-pair cycle", {"a", "b", "c"}, {"b", "c", "a"}, "chain 2 1; chain 3 2; cycle 3 1 2"},
        {"a chain reaches the next pair with the text; the later one is a duplicate", {"a", "b", "b"},
         {"b", "c", "d"}, "chain 2 1; duplicate 3 2"},
        {"replacement begins with its search text", {"ユーザ"}, {"ユーザー"}, "begins-with-search 1"},
        {"replacement holds its search text later", {"さん"}, {"山田さん"}, "holds-search-later 1"},
        {"beginning with it decides when it is held twice", {"a"}, {"aXa"}, "begins-with-search 1"},
        {"replacement is the search text", {"a"}, {"a"}, "unchanging 1"},
        {"search text holds an earlier one", {"ユーザ", "ユーザー"}, {"利用者", "使用者"}, "contains-earlier 2 1"},
        {"search text holding an earlier one that the earlier pair inserts: a chain only", {"サーバ", "サーバー"},
         {"サーバー", "server"}, "begins-with-search 1; chain 2 1"},
        {"the same held in a longer replacement", {"ab", "xaby"}, {"xaby!", "z"}, "holds-search-later 1; chain 2 1"},
        {"search text inside an earlier one", {"ユーザー", "ユーザ"}, {"利用者", "使用者"},
         "contained-in-earlier 2 1"},
        {"kanji: a chain on character boundaries", {"東京", "京都"}, {"東京都", "古都"},
         "begins-with-search 1; chain 2 1"},
        {"a pair feeding itself and a cycle back", {"猫", "犬"}, {"犬と猫", "猫"}, "holds-search-later 1; cycle 2 1"},
        {"empty search entry", {"a", "", "c"}, {"x", "y", "z"}, "empty-search 2"},
        {"spaces, U+3000 and TAB at either end", {" a", "b\u3000", "c", "d e"}, {"x", "y", "z\t", "w"},
         "spaces 1 search; spaces 2 search; spaces 3 replacement"},
        {"search entries beyond the replacements", {"a", "b", "c"}, {"x"}, "unpaired 2 search x2"},
        {"replacement entries beyond the searches", {"a"}, {"x", "y"}, "unpaired 2 replacement x1"},
        {"no pairs at all", {}, {"x"}, "unpaired 1 replacement x1"},
        {"findings come in the order of the pairs", {"a", "a", "", "b"}, {"b", "c", "x", "bb"},
         "duplicate 2 1; empty-search 3; chain 4 1; begins-with-search 4"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(summary(checkLists(c.searches, c.replacements)), c.expected);
    }
}

TEST(ListCheck, TextsAddNeverMatchedPairsAndLinesHoldingTheReplacement)
{
    const Entries searches = {"a", "b", "", "c", "さん"}, replacements = {"x", "y", "z", "cc", "山田さん"};
    // The first list belongs to the search entries, the second to the replacements, one number per
    // pair. Pairs 2 and 3 both have 0 in the first, but pair 3 has an empty search text and is
    // reported for that alone. The 4 and 1 of the second list come back as lines=4 and lines=1.
    const TextFacts facts{{3, 0, 0, 1, 2}, {0, 0, 0, 4, 1}};
    EXPECT_EQ(summary(checkLists(searches, replacements, &facts)),
              "never-matched 2; empty-search 3; begins-with-search 4 lines=4; holds-search-later 5 lines=1");
}

// --- compared with a plain search of every pair against every other --------------------------

bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/// The findings between pairs as the definitions read, pair by pair.
struct PlainRelations {
    // Indexes count from 0. Being a set, it compares equal whatever order the findings were made
    // in.
    std::set<std::tuple<int, size_t, size_t>> found;  // (kind, pair, other)
    // Only the two ends are kept, since several paths may join them; relationsFound checks the
    // reported path itself.
    std::set<std::pair<size_t, size_t>> cycles;      // (closing pair, the pair it brings back)
};

// Yields searches.size() when the text is absent. The callers below pass an entry of the same
// list, so the result is at most that entry's own index.
size_t firstWith(const Entries& searches, const std::string& text)
{
    return static_cast<size_t>(std::find(searches.begin(), searches.end(), text) - searches.begin());
}

// Needs at least as many replacements as searches, because r is indexed with the positions of s.
PlainRelations plainRelations(const Entries& s, const Entries& r)
{
    const size_t n = s.size();
    PlainRelations plain;
    std::vector<std::vector<bool>> feeds(n, std::vector<bool>(n));  // chain i → j
    std::vector<std::pair<size_t, size_t>> back;
    for (size_t j = 0; j < n; ++j) {
        // An empty search text takes part in no relation; without this skip, holds() would find it
        // in every string.
        if (s[j].empty())
            continue;
        // A duplicate refers to the first pair with the text, not the nearest: of three equal
        // entries, the third names pair 1.
        const size_t first = firstWith(s, s[j]);
        if (first < j)
            plain.found.insert({static_cast<int>(FindingKind::Duplicate), j, first});
        for (size_t i = 0; i < n; ++i) {
            // Skips the pair itself as well as its duplicates, so a pair whose replacement holds
            // its own search text is no chain here.
            if (s[i].empty() || s[i] == s[j])
                continue;
            // Both texts must be at their first occurrence, so duplicates don't repeat the
            // finding. It gives way when pair i inserts s[j]: for サーバ → サーバー followed by a search
            // for サーバー, only the chain is expected.
            if (i < j && first == j && firstWith(s, s[i]) == i && holds(s[j], s[i]) && !holds(r[i], s[j]))
                plain.found.insert({static_cast<int>(FindingKind::ContainsEarlier), j, i});
            if (i < j && first == j && firstWith(s, s[i]) == i && holds(s[i], s[j]))
                plain.found.insert({static_cast<int>(FindingKind::ContainedInEarlier), j, i});
            if (!holds(r[i], s[j]))
                continue;
            // Inserted text is taken up by the next later pair that searches for it. With searches
            // a, b, b and pair 1 inserting "b", pair 2 is chained to pair 1; for pair 3 the scan
            // meets pair 2's equal text and no chain is recorded.
            bool nextAfter = i < j;
            for (size_t k = i + 1; k < j && nextAfter; ++k)
                nextAfter = s[k] != s[j];
            if (nextAfter) {
                plain.found.insert({static_cast<int>(FindingKind::Chain), j, i});
                feeds[i][j] = true;
            }
            // A step back to an earlier pair is only a candidate: it closes a cycle if chains lead
            // from j forward to i, which can't be told until feeds is complete.
            if (j < i && first == j)
                back.emplace_back(i, j);
        }
    }
    for (const auto& [closing, start] : back) {
        std::vector<bool> reached(n);
        reached[start] = true;
        // One ascending sweep is enough, because feeds is set only from a lower index to a higher
        // one: when a is visited, reached[a] can no longer change. For a→b, b→c, c→a the start 0
        // reaches 1, then 2, which is the closing pair.
        for (size_t a = start; a < n; ++a)
            for (size_t b = a + 1; b < n && reached[a]; ++b)
                if (feeds[a][b])
                    reached[b] = true;
        if (reached[closing])
            plain.cycles.emplace(closing, start);
    }
    return plain;
}

// Reduces the checker's findings to the form of plainRelations, and checks each reported cycle
// path on the way, since the sets keep only its ends.
PlainRelations relationsFound(const std::vector<Finding>& findings, const Entries& s, const Entries& r)
{
    PlainRelations found;
    for (const Finding& f : findings) {
        if (f.kind == FindingKind::Cycle) {
            found.cycles.emplace(f.pair, f.others.front());
            // The path is a chain, and its last pair brings back the first one's search text.
            std::vector<size_t> path = f.others;
            path.push_back(f.pair);
            for (size_t k = 1; k < path.size(); ++k)
                EXPECT_TRUE(path[k - 1] < path[k] && holds(r[path[k - 1]], s[path[k]]));
            EXPECT_TRUE(holds(r[f.pair], s[f.others.front()]));
            // The plain search records the chain within a swap, so it is added here to make the
            // sets equal. Longer cycles need nothing added, as their chains are reported as
            // findings of their own.
            if (f.others.size() == 1)  // a swap is not also reported as a chain
                found.found.insert({static_cast<int>(FindingKind::Chain), f.pair, f.others.front()});
        }
        if (f.kind == FindingKind::Duplicate || f.kind == FindingKind::ContainsEarlier ||
            f.kind == FindingKind::ContainedInEarlier || f.kind == FindingKind::Chain)
            found.found.insert({static_cast<int>(f.kind), f.pair, f.others.front()});
    }
    return found;
}

TEST(ListCheck, RelationsAgreeWithAPlainSearchOfEveryPairAgainstEveryOther)
{
    // So few letters make equal, contained and chained entries frequent in short lists. Two take
    // one byte in UTF-8 and two take three, so matches are tried across characters of different
    // length.
    const std::string letters[] = {"a", "b", "あ", "い"};
    // The fixed seed, used without a library distribution, gives the same lists on every run, so
    // the round number in a failure is enough to find the case again.
    std::mt19937 random(18);
    const auto entry = [&] {
        std::string text;
        // Lengths run from 0 to 2, so about a third of the entries are empty, covering empty
        // searches and deleting replacements.
        for (size_t length = random() % 3; length > 0; --length)
            text += letters[random() % 4];
        return text;
    };
    for (int round = 0; round < 1000; ++round) {
        Entries s, r;
        // Each round has 2 to 13 pairs, with lists of equal length as plainRelations needs.
        for (size_t pair = 0, pairs = 2 + random() % 12; pair < pairs; ++pair) {
            s.push_back(entry());
            r.push_back(entry());
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const PlainRelations plain = plainRelations(s, r);
        const PlainRelations found = relationsFound(checkLists(s, r), s, r);
        EXPECT_EQ(found.found, plain.found);
        EXPECT_EQ(found.cycles, plain.cycles);
    }
}

// --- wording ----------------------------------------------------------------------------------

TEST(ListCheckReport, SaysWhatWillHappenAndWhatToDoInEnglishAndJapanese)
{
    const Entries searches = {"ユーザ", "a", "b"}, replacements = {"ユーザー", "b", "c"};
    const std::vector<Finding> findings = checkLists(searches, replacements);
    EXPECT_EQ(describeFindings(findings, {searches, replacements}, Voice{Language::English, Encoding::Utf8}),
              "pair 1: 「ユーザ」 → 「ユーザー」\n"
              "  The replacement begins with the search text: a line stops after its first replacement, so only "
              "the first 「ユーザ」 of a line is replaced, and text already spelled 「ユーザー」 can become 「ユーザーー」.\n"
              "  Suggestion: Go through a placeholder that occurs nowhere else, such as 〓: 「ユーザー」 → 「〓」, then "
              "「ユーザ」 → 「〓」, then 「〓」 → 「ユーザー」; every occurrence is then replaced once.\n"
              "\n"
              "pair 3: 「b」 → 「c」\n"
              "  The replacement of pair 2, 「b」, holds this search text: what pair 2 inserts is replaced again "
              "here.\n"
              "  Suggestion: If what pair 2 inserts should stay, put this pair before it.\n"
              "\n"
              "Findings: 2 (3 pairs checked).\n");
    // Kept in UTF-8 because it serves twice: for the wording check and as the source of the
    // expected EUC-JP bytes.
    const std::string japanese =
        describeFindings(findings, {searches, replacements}, Voice{Language::Japanese, Encoding::Utf8});
    // The inner find gives the first line break and the outer one the second, so the heading and
    // the first message line are compared without the final line break.
    EXPECT_EQ(japanese.substr(0, japanese.find('\n', japanese.find('\n') + 1)),
              "ペア 1: 「ユーザ」 → 「ユーザー」\n"
              "  置換文字列が検索文字列で始まります。各行は最初の置換で止まるため、行の最初の「ユーザ」だけが置き換えられ、"
              "すでに「ユーザー」と書かれた箇所は「ユーザーー」になることがあります。");
    // The report in another charset must be the UTF-8 one converted byte for byte, so the wording
    // may not depend on the charset.
    EXPECT_EQ(describeFindings(findings, {searches, replacements}, Voice{Language::Japanese, Encoding::EucJp}),
              *encodeText(japanese, Encoding::EucJp));
    EXPECT_EQ(describeFindings({}, {searches, replacements}, Voice{}), "Nothing found (3 pairs checked).\n");
}

TEST(ListCheckReport, HoldsSearchLaterShowsHowSuchALineEnds)
{
    const Entries searches = {"さん"}, replacements = {"山田さん"};
    // The 2 in the second list is the number that must appear in the sentence about lines already
    // holding the replacement.
    TextFacts facts{{5}, {2}};
    const std::string report =
        describeFindings(checkLists(searches, replacements, &facts), {searches, replacements}, Voice{});
    EXPECT_NE(report.find("every 「さん」 there is replaced once, so text already spelled 「山田さん」 becomes "
                          "「山田山田さん」. Lines of the texts that already hold 「山田さん」: 2.\n"),
              std::string::npos)
        << report;
}

TEST(ListCheckReport, JsonEscapesEntriesAndCarriesCounts)
{
    // The entries cover a quote, a backslash and a control character, each escaped differently in
    // JSON. The fourth replacement has no search entry, so it yields the "unpaired" object, which
    // has "list" and "line" in place of a pair number.
    const Entries searches = {"\"q\"", "a\\b", "x"}, replacements = {"\"q\"", "c\x01", "y", "z"};
    const std::vector<Finding> findings = checkLists(searches, replacements);
    // One count per complete pair, in list order; a count of 0 is still written out.
    const std::vector<uint64_t> counts = {0, 7, 1};
    EXPECT_EQ(findingsJson(findings, {searches, replacements}, Language::English, &counts),
              "{\"pairs\": 3, \"findings\": [\n"
              "  {\"kind\": \"unchanging\", \"pair\": 1, \"pairs\": [1], \"entries\": [{\"pair\": 1, \"search\": "
              "\"\\\"q\\\"\", \"replacement\": \"\\\"q\\\"\"}], \"message\": \"The replacement is the search text "
              "itself: the pair changes nothing.\", \"suggestion\": \"Remove the pair; it does not keep the text "
              "from later pairs either.\"},\n"
              "  {\"kind\": \"unpaired\", \"list\": \"replacement\", \"line\": 4, \"entries\": [\"z\"], \"message\": "
              "\"Entries with no partner in the other list, ignored: 1; the first is 「z」.\", \"suggestion\": "
              "\"Check that the two lists line up, then add the missing lines or remove these.\"}\n"
              "], \"replacements\": [\n"
              "  {\"pair\": 1, \"search\": \"\\\"q\\\"\", \"replacement\": \"\\\"q\\\"\", \"count\": 0},\n"
              "  {\"pair\": 2, \"search\": \"a\\\\b\", \"replacement\": \"c\\u0001\", \"count\": 7},\n"
              "  {\"pair\": 3, \"search\": \"x\", \"replacement\": \"y\", \"count\": 1}\n"
              "]}\n");
    // Without counts the "replacements" key is left out altogether, and an empty findings array
    // stays on one line. The total is 3 because the unpartnered fourth replacement is not a pair.
    EXPECT_EQ(findingsJson({}, {searches, replacements}, Language::English), "{\"pairs\": 3, \"findings\": []}\n");
}

}  // namespace
