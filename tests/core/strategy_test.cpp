// Every way the engine works a line, in every charset, against the plain rule. With limits of a
// few bytes the long-line strategies are reached on lines short enough for the rule to check.
#include <gtest/gtest.h>

#include <random>

#include "reference_rule.h"
#include "substitution.h"

using kawarin::Charset;
using kawarin::Limits;
using kawarin::Strategy;
using kawarin::Substitution;
using Lines = std::vector<std::string>;

namespace {

/// Bytes of one charset that pair up into characters, alone, and across each other.
struct Script {
    Charset cs;
    Lines tokens;
};

const Script kScripts[] = {
    {Charset::Bytes, {"a", "b", "\xE3\x81", "c"}},
    {Charset::Utf8, {"さ", "ん", "田", "a", "\x81", "\xE3"}},
    {Charset::Cp932, {"\x83\x5C", "\x88\x9F", "\\", "a", "\x83", "\x9F"}},
    {Charset::EucJp, {"\xA4\xA2", "\xA4\xA4", "\x8E\xB1", "a", "\xA4", "\x8F"}},
};

// Replacements no search text can overlap, in any of the scripts.
const Lines kInert = {"X", "YZ", "Q"};

std::string randomText(std::mt19937& rng, const Lines& tokens, size_t count)
{
    std::string s;
    for (size_t i = 0; i < count; ++i)
        s += tokens[rng() % tokens.size()];
    return s;
}

Limits tinyLimits(std::mt19937& rng)
{
    Limits l;
    l.block = 1 + rng() % 40;
    l.longLine = 8 + rng() % 56;
    l.hitCap = 1 + rng() % 4;
    l.bytesPerHit = 2 + rng() % 8;
    l.slice = 1 + rng() % 16;
    l.piece = 1 + rng() % 8;
    l.segment = 4 + rng() % 24;
    l.segmentReach = 1 + rng() % 8;
    l.sjisReadBack = rng() % 4;
    l.smallCluster = 1 + rng() % 4;
    l.joinedGap = rng() % 8;
    l.checkedPair = rng() % 2 ? 1 : 1u << 20;  // lines that go through the pairs left, or never
    l.hitsPerByte = 1 + rng() % 3;
    l.textsPerHit = 1 + rng() % 8;
    return l;
}

struct Case {
    Lines lines, search, replace;
};

// Occurrences side by side (dense) or apart, past spaces where a long line can be cut; pairs
// that make no occurrence (a glossary) or that make, stop and chain, with texts replaced by
// themselves among them.
Case randomCase(std::mt19937& rng, const Lines& tokens)
{
    Case c;
    const bool dense = rng() % 2, glossary = rng() % 2;
    for (size_t i = 0, n = 1 + rng() % 4; i < n; ++i) {
        std::string line;
        for (size_t length = rng() % 160; line.size() < length;)
            line += randomText(rng, tokens, 1 + rng() % 3) + std::string(dense ? 0 : rng() % 24, ' ');
        c.lines.push_back(line);
    }
    for (size_t i = 0, n = 1 + rng() % 5; i < n; ++i)
        c.search.push_back(randomText(rng, tokens, 1 + rng() % 3));
    for (size_t i = 0; i < c.search.size(); ++i) {
        const std::string token = randomText(rng, tokens, 1);
        switch (glossary ? 0 : rng() % 7) {
        case 0: c.replace.push_back(kInert[rng() % kInert.size()]); break;
        case 1: c.replace.push_back(token + c.search[(i + 1) % c.search.size()]); break;  // makes the next
        case 2: c.replace.push_back(c.search[i] + token); break;  // found again where replaced: stops
        case 3: c.replace.push_back(token + c.search[i]); break;  // found inside: goes on behind
        case 4: c.replace.push_back(""); break;
        case 5: c.replace.push_back(c.search[i]); break;  // counted where it occurs, changes nothing
        default: c.replace.push_back(randomText(rng, tokens, rng() % 3));
        }
    }
    return c;
}

std::string joined(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// A line taken in parts as a reader would: the first `window` bytes of what is left are asked
// where a part may end, until no place is found; each part worked as a line of its own, the
// result and the counts are the whole line's.
void expectSameInParts(const Substitution& sub, const Lines& lines, const Lines& expected,
                       const std::vector<uint64_t>& counts, size_t window)
{
    kawarin::Workspace parts(sub), asking(sub);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        std::string joined, part;
        for (size_t from = 0, cut; from < line.size(); from += cut) {
            cut = line.size() - from > window ? sub.partEnd(line.substr(from, window), asking) : 0;
            if (cut == 0)
                cut = line.size() - from;
            const std::string_view text = line.substr(from, cut);
            joined += sub.substituteLine(text, part, parts) ? std::string_view(part) : text;
        }
        ASSERT_EQ(joined, expected[i]) << "line " << i << " in parts of " << window;
    }
    ASSERT_EQ(parts.replacementCounts(), counts);
}

}  // namespace

TEST(Strategies, EachMatchesTheRuleAtTinyLimitsInEveryCharset)
{
    for (const Script& script : kScripts) {
        std::array<uint64_t, kawarin::kStrategies> reached{};
        for (uint32_t seed = 0; seed < 3000; ++seed) {
            std::mt19937 rng(seed);
            const Case c = randomCase(rng, script.tokens);
            Lines expected = c.lines;
            std::vector<uint64_t> counts(c.search.size(), 0);
            for (size_t p = 0; p < c.search.size(); ++p)
                for (std::string& line : expected)
                    counts[p] += kawarin::reference::applyPair(line, c.search[p], c.replace[p], script.cs);
            const Substitution sub(c.search, c.replace, script.cs, tinyLimits(rng));
            SCOPED_TRACE("charset " + std::to_string(int(script.cs)) + " seed " + std::to_string(seed));

            kawarin::Workspace text(sub);
            text.setLineThreads(1 + seed % 3);  // a long line's segments on other threads too
            std::string out;
            sub.substituteText(joined(c.lines), out, text);
            ASSERT_EQ(out, joined(expected));
            ASSERT_EQ(text.replacementCounts(), counts);

            kawarin::Workspace lines(sub);
            for (size_t i = 0; i < c.lines.size(); ++i) {
                std::string line = c.lines[i];
                sub.substituteLine(c.lines[i], line, lines);
                ASSERT_EQ(line, expected[i]) << "line " << i;
            }
            expectSameInParts(sub, c.lines, expected, counts, 8 + seed % 40);
            for (size_t s = 0; s < reached.size(); ++s)
                reached[s] += text.strategyCounts()[s] + lines.strategyCounts()[s];
        }
        for (size_t s = 0; s < reached.size(); ++s)
            EXPECT_GT(reached[s], 0u) << kawarin::strategyName(Strategy(s)) << " never reached in charset "
                                      << int(script.cs);
    }
}

// A pair that reaches next to a cut could make a text across it: the pieces there are worked
// again joined, the line stays with the pieces, and the result is still the rule's. A token that
// marches to the right through every cut, one that chains to the left over the cut before it,
// and both at once.
TEST(Strategies, PiecesAreJoinedWhereAPairReachesACut)
{
    const auto leftwardBy = [](int steps, Lines& search, Lines& replace) {
        search = {"x"}, replace = {"y0"};
        for (int k = 0; k < steps; ++k) {
            search.push_back(std::string("-y").append(std::to_string(k)));
            replace.push_back(std::string("y").append(std::to_string(k + 1)));
        }
    };
    Lines leftward, leftwardWith, both, bothWith, afterOnePass, afterOnePassWith;
    leftwardBy(12, leftward, leftwardWith);
    leftwardBy(12, both, bothWith);
    both.push_back("y12-");
    bothWith.push_back("zy12");
    leftwardBy(24, afterOnePass, afterOnePassWith);  // back into a piece worked in one pass
    afterOnePass.push_back("q");
    afterOnePassWith.push_back("Q");
    const struct {
        const char* name;
        std::string line;
        Lines search, replace;
    } rows[] = {
        {"rightward", std::string("x").append(300, '-').append("x"), {"x", "y-"}, {"y", "zy"}},
        {"leftward", std::string(150, '-') + "x" + std::string(150, '-'), leftward, leftwardWith},
        {"both", std::string(150, '-') + "x" + std::string(150, '-') + "x", both, bothWith},
        {"leftward after one pass", std::string(100, '-') + "q-q" + std::string(27, '-') + "x" + std::string(100, '-'),
         afterOnePass, afterOnePassWith},
    };
    for (const auto& row : rows)
        for (const Script& script : kScripts)
            for (const size_t piece : {1, 4, 16}) {
                SCOPED_TRACE(std::string(row.name) + " charset " + std::to_string(int(script.cs)) + " piece " +
                             std::to_string(piece));
                std::string expected = row.line;
                std::vector<uint64_t> counts;
                for (size_t p = 0; p < row.search.size(); ++p)
                    counts.push_back(kawarin::reference::applyPair(expected, row.search[p], row.replace[p], script.cs));
                Limits limits;
                limits.block = 16;
                limits.longLine = 16;
                limits.piece = piece;
                const Substitution sub(row.search, row.replace, script.cs, limits);
                kawarin::Workspace work(sub);
                std::string out;
                sub.substituteText(row.line + "\n", out, work);
                ASSERT_EQ(out, expected + "\n");
                EXPECT_EQ(work.replacementCounts(), counts);
                EXPECT_EQ(work.strategyCounts()[size_t(Strategy::Pieces)], 1u);
            }
}

// The text a reader asks about ends where a read ended, inside a character maybe: a part still
// ends before it, on a character start.
TEST(Strategies, APartEndsBeforeACharacterTheTextGivenSplits)
{
    std::string line;
    for (int k = 0; k < 200; ++k)
        line += "\x83\x5C\x88\x9F";  // two CP932 characters, each of two bytes
    Limits limits;
    limits.segmentReach = 16;
    const Substitution sub({"ab", "cd"}, {"X", "Y"}, Charset::Cp932, limits);
    kawarin::Workspace work(sub);
    for (const size_t window : {301, 302}) {
        SCOPED_TRACE(window);
        const size_t cut = sub.partEnd(std::string_view(line).substr(0, window), work);
        EXPECT_GT(cut, 0u);
        EXPECT_LT(cut, window);
        EXPECT_EQ(cut % 2, 0u);
    }
}

// A dense line goes in segments only when that is decided before working it: every text is
// settled, and (CP932, EUC-JP) no one-byte character stands that could join a replacement's
// first byte. Else it is worked pair after pair without hits, and either way as the rule says.
TEST(Strategies, ADenseLineGoesInSegmentsOnlyWithoutAJoiningByte)
{
    std::string plain;
    for (int k = 0; k < 40; ++k)
        plain += "ab cd ";
    const std::string joining = plain.substr(0, 90) + "\x81 ab" + plain.substr(90);
    const struct {
        Charset cs;
        std::string line;
        Lines replace;
        Strategy strategy;
    } rows[] = {
        {Charset::Cp932, plain, {"X", "Y"}, Strategy::Segments},
        {Charset::Cp932, joining, {"X", "Y"}, Strategy::Dense},
        {Charset::Cp932, plain.substr(0, 90) + "\x81\x40" + plain.substr(90), {"X", "Y"}, Strategy::Segments},
        {Charset::EucJp, joining, {"X", "Y"}, Strategy::Segments},  // 81 is no EUC-JP byte
        {Charset::EucJp, plain.substr(0, 90) + "\xA4 ab" + plain.substr(90), {"X", "Y"}, Strategy::Dense},
        {Charset::EucJp, plain.substr(0, 90) + "\x8E ab" + plain.substr(90), {"X", "Y"}, Strategy::Dense},
        {Charset::EucJp, plain.substr(0, 90) + "\xA4\xA2" + plain.substr(90), {"X", "Y"}, Strategy::Segments},
        {Charset::Utf8, joining, {"X", "Y"}, Strategy::Segments},
        {Charset::Bytes, joining, {"X", "Y"}, Strategy::Segments},
        {Charset::Bytes, joining, {"X", "b"}, Strategy::Dense},  // "cd" -> "b" can make "ab"
    };
    const Lines search = {"ab", "cd"};
    for (const auto& row : rows) {
        SCOPED_TRACE("charset " + std::to_string(int(row.cs)) + " " + kawarin::strategyName(row.strategy));
        std::string expected = row.line;
        for (size_t p = 0; p < search.size(); ++p)
            kawarin::reference::applyPair(expected, search[p], row.replace[p], row.cs);
        Limits limits;
        limits.block = 16;
        limits.longLine = 16;
        limits.hitCap = 1;
        limits.bytesPerHit = 1 << 20;
        limits.segment = 40;
        limits.segmentReach = 8;
        const Substitution sub(search, row.replace, row.cs, limits);
        kawarin::Workspace work(sub);
        std::string out;
        sub.substituteText(row.line + "\n", out, work);
        ASSERT_EQ(out, expected + "\n");
        EXPECT_EQ(work.strategyCounts()[size_t(row.strategy)], 1u);
    }
}

// A dense line cut in segments whose runs hold texts nested in one another: such a segment
// finds too many hits to keep, and is worked pair after pair on its own, as the cuts allow; on
// one thread or several, each with counts of its own added up at the end.
TEST(Strategies, ASegmentOfNestedTextsIsWorkedPairAfterPair)
{
    std::string line;
    for (int k = 0; k < 6; ++k) {
        line += std::string(30, 'a');
        for (int w = 0; w < 34; ++w)
            line += "xy zw";
    }
    Lines search, replace;
    for (int n = 20; n >= 1; --n) {
        search.push_back(std::string(size_t(n), 'a'));
        replace.push_back(std::string(1, char('A' + n)));
    }
    for (const Script& script : kScripts) {
        SCOPED_TRACE("charset " + std::to_string(int(script.cs)));
        std::string expected = line;
        std::vector<uint64_t> counts;
        for (size_t p = 0; p < search.size(); ++p)
            counts.push_back(kawarin::reference::applyPair(expected, search[p], replace[p], script.cs));
        Limits limits;
        limits.block = 16;
        limits.longLine = 16;
        limits.hitCap = 1;
        limits.bytesPerHit = 1 << 20;
        limits.hitsPerByte = 1;
        limits.textsPerHit = 1 << 20;
        limits.segment = 200;
        limits.segmentReach = 8;
        const Substitution sub(search, replace, script.cs, limits);
        for (const unsigned threads : {1u, 3u}) {
            kawarin::Workspace work(sub);
            work.setLineThreads(threads);
            std::string out;
            sub.substituteText(line + "\n", out, work);
            ASSERT_EQ(out, expected + "\n") << threads << " threads";
            EXPECT_EQ(work.replacementCounts(), counts);
            EXPECT_EQ(work.strategyCounts()[size_t(Strategy::Segments)], 1u);
        }
    }
}

// Search texts nested in one another (unit^n, or the last n units of a longer text) make an
// occurrence per text at nearly every place of a run: too many to keep, so such lines are
// worked pair after pair. Both orders, on runs between other text and on one line, with
// replacements that settle, that are found again, and that delete; at the default limits and
// at tiny ones.
TEST(Strategies, NestedSearchTextsMatchTheRule)
{
    struct Unit {
        Charset cs;
        std::string a, b;  // b follows a in the suffix texts
    };
    const Unit units[] = {
        {Charset::Bytes, "a", "b"},
        {Charset::Utf8, "あ", "い"},
        {Charset::Cp932, "\x83\x5C", "\x82\xA0"},  // 「ソ」 ends in a backslash
        {Charset::EucJp, "\xA4\xA2", "\xA4\xA4"},
    };
    const auto repeated = [](const std::string& s, size_t n) {
        std::string r;
        for (size_t k = 0; k < n; ++k)
            r += s;
        return r;
    };
    for (const Unit& u : units) {
        std::mt19937 rng(static_cast<uint32_t>(u.cs));
        for (int shape = 0; shape < 8; ++shape) {
            const bool suffixes = shape & 1, longestFirst = shape & 2, oneLine = shape & 4;
            Case c;
            const std::string unit = suffixes ? u.a + u.b : u.a;
            std::string line;
            for (int run = 0; run < 6; ++run) {
                line += repeated(unit, 1 + rng() % 60);
                if (!oneLine) {
                    c.lines.push_back(line + "x");
                    line.clear();
                }
            }
            if (oneLine)
                c.lines.push_back(line);
            const std::string longest = repeated(u.b + u.a, 40);
            for (size_t k = 0; k < 40; ++k) {
                const size_t n = longestFirst ? 40 - k : k + 1;
                c.search.push_back(suffixes ? longest.substr(longest.size() - n * u.a.size()) : repeated(u.a, n));
                std::string settled = "B";
                settled += std::to_string(n);
                const std::string made[] = {"", u.a + "Y", "Y" + u.a, settled};
                c.replace.push_back(made[std::min<size_t>(rng() % 8, 3)]);
            }
            Lines expected = c.lines;
            kawarin::reference::substitute(expected, c.search, c.replace, u.cs);
            for (const bool tiny : {false, true}) {
                SCOPED_TRACE("charset " + std::to_string(int(u.cs)) + " shape " + std::to_string(shape) +
                             (tiny ? " tiny limits" : ""));
                const Substitution sub(c.search, c.replace, u.cs, tiny ? tinyLimits(rng) : Limits{});
                kawarin::Workspace work(sub);
                std::string out;
                sub.substituteText(joined(c.lines), out, work);
                ASSERT_EQ(out, joined(expected));
                if (!tiny) {
                    EXPECT_GT(work.strategyCounts()[size_t(Strategy::Dense)], 0u);
                }
            }
        }
    }
}
