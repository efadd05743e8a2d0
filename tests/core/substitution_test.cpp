#include "substitution.h"

#include <gtest/gtest.h>

#include <random>

#include "reference_rule.h"

using kawarin::Charset;
using kawarin::Substitution;
using kawarin::VectorLineList;
using Lines = std::vector<std::string>;

namespace {

Lines substituteLines(Lines main, const Lines& search, const Lines& replace, Charset cs = Charset::Bytes)
{
    VectorLineList mainList(std::move(main));
    kawarin::SubstituteLines(mainList, VectorLineList(search), VectorLineList(replace), cs);
    return mainList.lines();
}

std::string substituteText(const std::string& text, const Substitution& sub)
{
    kawarin::Workspace work(sub);
    std::string out;
    sub.substituteText(text, out, work);
    return out;
}

/// Records every line the engine writes back.
class RecordingLineList : public VectorLineList {
public:
    using VectorLineList::VectorLineList;
    void setLine(int index, const std::string& text) override
    {
        written.push_back(index);
        VectorLineList::setLine(index, text);
    }
    std::vector<int> written;
};

}  // namespace

TEST(Substitution, RuleExamples)
{
    const struct {
        std::string line;
        Lines search, replace;
        std::string expected;
    } cases[] = {
        {"banana", {"a"}, {"o"}, "bonono"},
        {"aXa", {"a"}, {"aa"}, "aaXa"},     // the replacement begins with the search text
        {"aaa", {"a"}, {""}, "aa"},         // an occurrence left at the replaced place stops the line
        {"abab", {"ab"}, {""}, "ab"},
        {"aab xab", {"ab"}, {"b"}, "ab xab"},
        {"ab ab", {"ab"}, {""}, " "},
        {"aab", {"ab"}, {"b"}, "ab"},
        {"banana", {"an"}, {"AN"}, "bANANa"},
        {"banana", {"ana"}, {"X"}, "bXna"},
        {"Abc", {"a"}, {"x"}, "Abc"},       // case-sensitive
        {"ab", {"abc"}, {"x"}, "ab"},       // a search text longer than the line
        {"ab", {"a", "b"}, {"b", "c"}, "cc"},  // each pair sees what the ones before left
        {"ab", {"b", "a"}, {"c", "b"}, "bc"},
        {"abc", {""}, {"x"}, "abc"},        // an empty search text finds nothing
        {"", {"a"}, {"x"}, ""},
        {"abc", {"b"}, {""}, "ac"},         // an empty replacement deletes
        // A replacement holding its search text later on: the line goes on behind the insert.
        {"aa", {"a"}, {"xa"}, "xaxa"},
        {"田中さん、佐藤さん", {"さん"}, {"山田さん"}, "田中山田さん、佐藤山田さん"},
        {"aaa", {"aa"}, {"xa"}, "xxa"},
        {"手続き", {"手続き"}, {"手続"}, "手続"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " / " + testing::PrintToString(c.search));
        EXPECT_EQ(substituteLines({c.line}, c.search, c.replace), Lines{c.expected});
        Lines byReference{c.line};
        kawarin::reference::substitute(byReference, c.search, c.replace);
        EXPECT_EQ(byReference, Lines{c.expected});
    }
}

TEST(Substitution, PairCountIsTheShorterList)
{
    EXPECT_EQ(substituteLines({"abc"}, {"a", "b", "c"}, {"1", "2"}), Lines{"12c"});
    EXPECT_EQ(substituteLines({"abc"}, {"a", "b"}, {"1", "2", "3"}), Lines{"12c"});
    EXPECT_EQ(substituteLines({"abc"}, {}, {"1"}), Lines{"abc"});
    EXPECT_EQ(substituteLines({}, {"a"}, {"1"}), Lines{});
    EXPECT_EQ(Substitution({"a", "b", "c"}, {"1"}).pairCount(), 1u);
}

TEST(Substitution, UntouchedLinesAreNotWrittenBack)
{
    for (const Lines& search : {Lines{"x"}, Lines{"x", "zz", "q"}}) {
        RecordingLineList main(Lines{"abc", "xyz", "", "nothing", "axa"});
        kawarin::SubstituteLines(main, VectorLineList(search), VectorLineList(Lines(search.size(), "y")));
        EXPECT_EQ(main.written, (std::vector<int>{1, 4}));
        // A pair that finds its text but puts the same text back changes nothing either way.
        RecordingLineList same(Lines{"abc"});
        kawarin::SubstituteLines(same, VectorLineList(Lines{"z"}), VectorLineList(Lines{"z"}));
        EXPECT_TRUE(same.written.empty());
    }
}

TEST(Substitution, TextKeepsEveryBreakAndUntouchedByte)
{
    const Substitution sub({"さん", "a"}, {"様", "b"});
    EXPECT_EQ(substituteText("田中さん\r\nxa\ry\n\nさんa", sub), "田中様\r\nxb\ry\n\n様b");
    EXPECT_EQ(substituteText("", sub), "");
    EXPECT_EQ(substituteText("\r\n\r\r\n", sub), "\r\n\r\r\n");
    const Substitution one({"a"}, {"bb"});
    EXPECT_EQ(substituteText("a\r\na", one), "bb\r\nbb");
    // A search text holding a break never matches across lines.
    const Substitution crossing({"a\nb"}, {"x"});
    EXPECT_EQ(substituteText("a\nb", crossing), "a\nb");
}

TEST(Substitution, CharsetBoundaries)
{
    // A long line of kana: every byte could start a character, so the boundaries are read
    // forward once, not back from each candidate. 「あいう」 in EUC-JP, 「い」 → 「イ」.
    std::string euc, expected;
    for (int i = 0; i < 20000; ++i) {
        euc += "\xA4\xA2\xA4\xA4\xA4\xA6";
        expected += "\xA4\xA2\xA5\xA4\xA4\xA6";
    }
    EXPECT_EQ(substituteLines({euc}, {"\xA4\xA4"}, {"\xA5\xA4"}, Charset::EucJp), Lines{expected});
    // In CP932 「\x88\x9F」 repeated holds 「\x9F\x88」 only across characters.
    std::string pairs;
    for (int i = 0; i < 20000; ++i)
        pairs += "\x88\x9F";
    EXPECT_EQ(substituteLines({pairs}, {"\x9F\x88"}, {"x"}, Charset::Cp932), Lines{pairs});
    // Deep in such a run a character does start where the pairs say: 88 9F then "ab" is found.
    Lines deep = {pairs.substr(0, 200) + "ab"};
    const Lines deepExpected = {pairs.substr(0, 198) + "X"};
    EXPECT_EQ(substituteLines(deep, {"\x88\x9F" "ab"}, {"X"}, Charset::Cp932), deepExpected);
    kawarin::reference::substitute(deep, {"\x88\x9F" "ab"}, {"X"}, Charset::Cp932);
    EXPECT_EQ(deep, deepExpected);

    // The same in a glossary, where a place's character is read back over the lead-range bytes
    // before it, and over a long run from the line's start: 88 9F is a character or two halves.
    const Lines glossary = {"\x88\x9F", "\x9F\x88"}, marks = {"X", "Y"};
    for (const std::string head : {"", "\x88", "a\x88"}) {
        for (const int run : {3, 40, 200}) {
            std::string line = head;
            for (int i = 0; i < run; ++i)
                line += "\x88\x9F";
            line += "\x81\x40\x88\x9F\x88";
            Lines want = {line};
            kawarin::reference::substitute(want, glossary, marks, Charset::Cp932);
            EXPECT_EQ(substituteText(line, Substitution(glossary, marks, Charset::Cp932)), want[0])
                << "after '" << head << "', run " << run;
        }
    }
    // A stray lead byte (81 before 1) joins the replacement's first byte, so that "A" becomes a
    // trail byte and no longer a match.
    for (const int run : {0, 100}) {
        std::string line;
        for (int i = 0; i < run; ++i)
            line += "\x88\x9F";
        line += "\x81" "1A";
        Lines want = {line};
        kawarin::reference::substitute(want, {"1", "A"}, {"\x88\x9F", "Y"}, Charset::Cp932);
        EXPECT_EQ(substituteText(line, Substitution({"1", "A"}, {"\x88\x9F", "Y"}, Charset::Cp932)), want[0]) << run;
    }
    // A replacement's first byte joins the lone A4 before it (61 A4 | A4 A4), so where it starts
    // is no longer a character start: the next search finds 61 A4 A4 at 0, which stops the pair.
    EXPECT_EQ(substituteLines({"a\xA4" "aa\xA4\xA4" "a\xA4\xA4"}, {"\xA4" "a", "a\xA4\xA4"}, {"\xA4", "\xA4\xA4"},
                              Charset::EucJp),
              Lines{"a\xA4\xA4\xA4" "a\xA4\xA4"});

    // In CP932 「ソ」 is 83 5C: the backslash inside it is not a match.
    const std::string so = "\x83\x5C";
    EXPECT_EQ(substituteLines({"a" + so + "\\"}, {"\\"}, {"/"}, Charset::Cp932), Lines{"a" + so + "/"});
    EXPECT_EQ(substituteLines({"a" + so + "\\"}, {"\\"}, {"/"}, Charset::Bytes), Lines{"a\x83//"});
    // A two-byte search may not straddle two characters: 「あい」 in EUC-JP is A4A2 A4A4.
    EXPECT_EQ(substituteLines({"\xA4\xA2\xA4\xA4"}, {"\xA2\xA4"}, {"x"}, Charset::EucJp), Lines{"\xA4\xA2\xA4\xA4"});
    EXPECT_EQ(substituteLines({"\xA4\xA2\xA4\xA4"}, {"\xA2\xA4"}, {"x"}, Charset::Bytes), Lines{"\xA4x\xA4"});
}

namespace {

struct RandomCase {
    Lines main, search, replace;
};

std::string randomText(std::mt19937& rng, const std::vector<std::string>& alphabet, size_t maxLen)
{
    std::string s;
    for (size_t i = 0, n = rng() % (maxLen + 1); i < n; ++i)
        s += alphabet[rng() % alphabet.size()];
    return s;
}

RandomCase randomCase(std::mt19937& rng, const std::vector<std::string>& alphabet, size_t maxPairs)
{
    RandomCase c;
    const size_t lineLength = rng() % 5 == 0 ? 150 : 12;  // long lines take the vector search paths
    for (size_t i = 0, n = rng() % 6; i < n; ++i)
        c.main.push_back(randomText(rng, alphabet, lineLength));
    const size_t pairs = rng() % (maxPairs + 1);
    const bool glossary = rng() % 3 == 0;  // no replacement can be overlapped by a search text
    // Bytes in no alphabet; 88 9F and B0 A1 are one character in CP932 and EUC-JP respectively,
    // whose first byte joins a stray lead byte before it.
    const std::vector<std::string> glossaryAlphabet = {"X", "Y", "\x88\x9F", "\xB0\xA1"};
    for (size_t i = 0; i < pairs; ++i) {
        c.search.push_back(randomText(rng, alphabet, 3));
        std::string r = randomText(rng, alphabet, 3);
        if (glossary)
            r = glossaryAlphabet[rng() % 4] + randomText(rng, glossaryAlphabet, 2);
        else if (rng() % 4 == 0)  // a replacement that holds its search text makes lines grow
            r = randomText(rng, alphabet, 1) + c.search.back() + randomText(rng, alphabet, 1);
        else if (rng() % 3 == 0)  // one that no search text can overlap
            r = std::string(1 + rng() % 3, 'X');
        c.replace.push_back(r);
    }
    if (rng() % 3 == 0)  // lists of unequal length
        (rng() % 2 ? c.search : c.replace).push_back(randomText(rng, alphabet, 2));
    return c;
}

// Joins lines with breaks chosen by `seed`, the same for the same seed and line count.
std::string joinWithBreaks(const Lines& lines, uint32_t seed)
{
    static const char* const breaks[] = {"\n", "\r\n", "\r"};
    std::mt19937 rng(seed);
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        if (i + 1 < lines.size() || rng() % 2)
            text += breaks[rng() % 3];
    }
    return text;
}

}  // namespace

// The engine against the plain rule: small alphabets so that occurrences overlap and chain,
// Japanese text, bytes that pair up differently in each encoding, empty lines and lists.
TEST(Substitution, MatchesTheReferenceRule)
{
    const std::vector<std::vector<std::string>> alphabets = {
        {"a", "b"},
        {"a", "b", "c", ""},
        {"さ", "ん", "田", "中", "a"},
        {"\x83", "\x5C", "\\", "a", "\x81", "\xA4", "\xA2", "\x8E", "\xB1"},
    };
    for (const Charset cs : {Charset::Bytes, Charset::Utf8, Charset::Cp932, Charset::EucJp}) {
        for (size_t a = 0; a < alphabets.size(); ++a) {
            for (uint32_t seed = 0; seed < 400; ++seed) {
                std::mt19937 rng(seed * 31 + static_cast<uint32_t>(a));
                const RandomCase c = randomCase(rng, alphabets[a], seed % 2 ? 2 : 12);
                Lines expected = c.main;
                kawarin::reference::substitute(expected, c.search, c.replace, cs);
                SCOPED_TRACE("charset " + std::to_string(int(cs)) + " alphabet " + std::to_string(a) + " seed " +
                             std::to_string(seed));
                ASSERT_EQ(substituteLines(c.main, c.search, c.replace, cs), expected);

                const std::string text = joinWithBreaks(c.main, seed);
                const std::string expectedText = joinWithBreaks(expected, seed);
                ASSERT_EQ(substituteText(text, Substitution(c.search, c.replace, cs)), expectedText);
            }
        }
    }
}

// A very long line is worked whole: an occurrence across the place where a block of 64 KiB
// would end inside it is found, though nothing occurs before.
TEST(Substitution, AVeryLongLineIsWorkedFromItsStart)
{
    const Substitution sub({"zzzzzAB", "cd"}, {"HIT", "X"});
    kawarin::Workspace work(sub);
    for (size_t before = (64u << 10) - 8; before <= (64u << 10) + 2; ++before) {
        const std::string line = std::string(before, 'z') + "zzzzzAB" + std::string(300000, 'y');
        std::string expected;
        ASSERT_TRUE(sub.substituteLine(line, expected, work));
        EXPECT_EQ(substituteText(line + "\nab", sub), expected + "\nab") << before;
    }
}

// A line that is one long run of overlapping occurrences, in a glossary: each occurrence is
// weighed against those already replaced on both sides of it.
TEST(Substitution, LongRunsOfOverlappingOccurrences)
{
    std::mt19937 rng(8);
    const Lines search = {"ab", "ba", "aab", "bb"}, replace = {"X", "Y", "Z", "W"};
    for (const size_t length : {40, 3000}) {
        std::string line;
        for (size_t i = 0; i < length; ++i)
            line += rng() % 3 ? 'a' : 'b';
        Lines want = {line};
        kawarin::reference::substitute(want, search, replace, Charset::Utf8);
        EXPECT_EQ(substituteText(line, Substitution(search, replace, Charset::Utf8)), want[0]) << length;
    }
}

TEST(Substitution, CountsReplacementsPerPair)
{
    const Substitution sub({"a", "b", "zz", "a"}, {"b", "c", "y", "q"});
    kawarin::Workspace work(sub);
    std::string out;
    sub.substituteText("aab\nb", out, work);
    EXPECT_EQ(out, "ccc\nc");
    EXPECT_EQ(work.replacementCounts(), (std::vector<uint64_t>{2, 4, 0, 0}));
}

// A pair that replaces a text by itself changes nothing and counts one in each line that holds
// the text as the pairs before it left the line; in CP932 not where its bytes lie across characters.
TEST(Substitution, APairOfATextByItselfCountsTheLinesHoldingIt)
{
    struct Row {
        Charset cs;
        std::string text;
        Lines search, replace;
        std::string out;
        std::vector<uint64_t> counts;
    };
    const Row rows[] = {
        {Charset::Bytes, "aab\nb\nxyz\ncc", {"b", "a", "b", "c"}, {"b", "b", "b", "c"}, "bbb\nb\nxyz\ncc", {2, 2, 2, 1}},
        {Charset::Bytes, "ab\nb\na", {"b", "b", "a", "b"}, {"b", "b", "x", "b"}, "xb\nb\nx", {2, 2, 2, 2}},
        {Charset::Bytes, "ab\nb", {"b", "b", "b"}, {"b", "x", "b"}, "ax\nx", {2, 2, 0}},
        {Charset::Cp932, "\x83\x5C\n\\a", {"\\", "a"}, {"\\", "\\"}, "\x83\x5C\n\\\\", {1, 1}},
    };
    kawarin::Limits queued;  // lines that never go through the pairs left in list order
    queued.checkedPair = 1u << 20;
    for (const kawarin::Limits& limits : {kawarin::Limits{}, queued})
        for (const Row& row : rows) {
            SCOPED_TRACE(row.text);
            const Substitution sub(row.search, row.replace, row.cs, limits);
            kawarin::Workspace work(sub);
            std::string out;
            sub.substituteText(row.text, out, work);
            EXPECT_EQ(out, row.out);
            EXPECT_EQ(work.replacementCounts(), row.counts);
        }
}

// Texts of many blocks, with a line longer than a block, worked as a whole must equal the same
// lines worked one by one.
TEST(Substitution, LargeTextEqualsLineByLine)
{
    std::mt19937 rng(5);
    const std::vector<std::string> alphabet = {"a", "b", "さ", "ん", "田", " "};
    Lines lines;
    for (int i = 0; i < 4000; ++i)
        lines.push_back(randomText(rng, alphabet, i == 1500 ? 200000 : 60));
    std::string longest;  // longer than four blocks: scanned on its own
    while (longest.size() < 300000)
        longest += alphabet[rng() % alphabet.size()];
    lines.insert(lines.begin() + 3000, longest);
    Lines search, replace, glossary;
    for (int i = 0; i < 30; ++i) {
        search.push_back(randomText(rng, alphabet, 3));
        replace.push_back(i % 5 == 0 ? search.back() + "x" : randomText(rng, alphabet, 2));
        glossary.push_back(i % 2 ? "X" : "YZ");  // no search text can overlap these
    }
    for (const auto& [pairs, replacements] : {std::pair{size_t{1}, &replace}, {search.size(), &replace},
                                              {search.size(), &glossary}}) {
        const Substitution sub(Lines(search.begin(), search.begin() + static_cast<long>(pairs)), *replacements);
        const std::string text = joinWithBreaks(lines, 9);
        Lines expected = lines;
        kawarin::Workspace work(sub);
        for (auto& line : expected)
            sub.substituteLine(line, line, work);
        EXPECT_EQ(substituteText(text, sub), joinWithBreaks(expected, 9))
            << pairs << " pairs" << (replacements == &glossary ? ", a glossary" : "");
    }
}

// A line longer than 256 KiB is worked in pieces, cut where nothing occurs. Whatever pairs do
// near a cut (make new occurrences, stop, go on only behind their replacements, or eat their
// way through the spaces across it), the line and the counts come out as when it is worked
// whole.
TEST(Substitution, ALongLineWorkedInPiecesEqualsItWorkedWhole)
{
    struct Script {
        Charset cs;
        std::vector<std::string> alphabet;
    };
    const std::vector<Script> scripts = {
        {Charset::Utf8, {"さ", "ん", "田", "a"}},
        {Charset::Bytes, {"a", "b", "\xE3\x81", "c"}},
        {Charset::Cp932, {"\x83\x5C", "\x88\x9F", "\\", "a"}},
        {Charset::EucJp, {"\xA4\xA2", "\xA4\xA4", "\x8E\xB1", "a"}},
    };
    for (const auto& [cs, alphabet] : scripts) {
        for (uint32_t seed = 0; seed < 8; ++seed) {
            std::mt19937 rng(seed);
            std::string line;
            while (line.size() < 300000)
                line += randomText(rng, alphabet, 4) + std::string(rng() % 80, ' ');
            Lines search, replace;
            for (int i = 0; i < 12; ++i)
                search.push_back(alphabet[rng() % alphabet.size()] + randomText(rng, alphabet, 2));
            for (size_t i = 0; i < search.size(); ++i) {
                const std::string& token = alphabet[rng() % alphabet.size()];
                switch (rng() % (seed % 2 ? 6 : 5)) {
                case 0:  // makes the next pair's text
                    replace.push_back(token + search[(i + 1) % search.size()]);
                    break;
                case 1:  // found again where it was replaced: the pair stops
                    replace.push_back(search[i] + token);
                    break;
                case 2:  // found inside its replacement: only what lies behind is searched
                    replace.push_back(token + search[i]);
                    break;
                case 3:
                    replace.push_back("XX");
                    break;
                case 4:
                    replace.push_back(randomText(rng, alphabet, 3));
                    break;
                default:  // each replacement makes the next occurrence, a space further on
                    search[i] = token + " ";
                    replace.push_back(token + token);
                }
            }
            const Substitution sub(search, replace, cs);
            kawarin::Workspace whole(sub), inPieces(sub);
            std::string expected = line;
            sub.substituteLine(line, expected, whole);
            std::string out;
            sub.substituteText(line + "\n", out, inPieces);
            SCOPED_TRACE("charset " + std::to_string(int(cs)) + " seed " + std::to_string(seed));
            ASSERT_EQ(out, expected + "\n");
            EXPECT_EQ(inPieces.replacementCounts(), whole.replacementCounts());
        }
    }
    // Lines where a piece worked afresh goes otherwise: once 「ab」 is found inside its
    // replacement, the pair goes on behind it to the line's end, where 「aab」 alone would stop
    // it; and in CP932 a cut inside a run of 88 9F would pair 「a」 with the 9F before it.
    const struct {
        Charset cs;
        std::string start, unit;
        Lines search, replace;
    } crafted[] = {
        {Charset::Bytes, "xab", std::string(40, ' ') + "aab", {"ab", "zz"}, {"bab", "y"}},
        {Charset::Cp932, "x", [] {
             std::string run;
             for (int i = 0; i < 600; ++i)
                 run += "\x88\x9F";
             return run + "ab" + std::string(40, ' ');
         }(), {"ab", "zz"}, {"aab", "y"}},
    };
    for (const auto& c : crafted) {
        std::string line = c.start;
        while (line.size() < 300000)
            line += c.unit;
        const Substitution sub(c.search, c.replace, c.cs);
        kawarin::Workspace whole(sub), inPieces(sub);
        std::string expected, out;
        ASSERT_TRUE(sub.substituteLine(line, expected, whole));
        sub.substituteText(line, out, inPieces);
        EXPECT_EQ(out, expected) << "charset " << int(c.cs);
    }
}

// A long line of a glossary with too many occurrences to keep a record of each is scanned and
// worked a segment at a time, cut outside every occurrence: the same as the line worked whole.
TEST(Substitution, ADenseLongLineOfAGlossaryIsWorkedInSegments)
{
    std::mt19937 rng(21);
    const std::vector<std::string> tokens = {"ab", "c", ",", "abc", "さ", "a"};
    std::string line;
    while (line.size() < (size_t{16} << 20))
        line += tokens[rng() % tokens.size()];
    const Substitution sub({"ab", "bca", "cab,", "さa"}, {"X", "YY", "Z", "W"}, Charset::Utf8);
    kawarin::Workspace whole(sub), inSegments(sub);
    std::string expected, out;
    ASSERT_TRUE(sub.substituteLine(line, expected, whole));
    sub.substituteText(line, out, inSegments);
    EXPECT_TRUE(out == expected) << "differs from the line worked whole";
    EXPECT_EQ(inSegments.replacementCounts(), whole.replacementCounts());
}
