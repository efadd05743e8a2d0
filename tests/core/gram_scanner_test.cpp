#include "gram_scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

using kawarin::GramScanner;

std::string randomString(std::mt19937& rng, std::string_view alphabet, size_t length)
{
    std::string s;
    for (size_t k = 0; k < length; ++k)
        s += alphabet[rng() % alphabet.size()];
    return s;
}

std::vector<GramScanner::Hit> scan(const GramScanner& scanner, const std::string& text, bool vectors)
{
    GramScanner::useVectors(vectors);
    std::vector<GramScanner::Hit> hits;
    scanner.collect(text, 0, text.size(), hits);
    GramScanner::useVectors(true);
    return hits;
}

// Every occurrence is reported, exactly once, at a position inside it, in order; nothing else
// is; and the plain loop finds the same as the vector one. `text` has no spare bytes after it.
void expectExactHits(const std::vector<std::string>& owned, const std::string& text)
{
    const std::vector<std::string_view> patterns(owned.begin(), owned.end());
    const GramScanner scanner(patterns);
    const auto hits = scan(scanner, text, true);
    std::multiset<std::pair<size_t, uint32_t>> found, expected;  // (start, pattern)
    for (size_t k = 0; k < hits.size(); ++k) {
        const auto& p = owned[hits[k].pattern];
        ASSERT_EQ(text.compare(hits[k].start, p.size(), p), 0) << p << " at " << hits[k].start;
        ASSERT_TRUE(hits[k].start <= hits[k].at && hits[k].at < hits[k].start + p.size());
        if (k > 0) {
            ASSERT_LE(hits[k - 1].at, hits[k].at);
        }
        found.insert({hits[k].start, hits[k].pattern});
    }
    for (uint32_t id = 0; id < owned.size(); ++id)
        for (size_t at = owned[id].empty() ? std::string::npos : text.find(owned[id]); at != std::string::npos;
             at = text.find(owned[id], at + 1))
            expected.insert({at, id});
    ASSERT_EQ(found, expected) << testing::PrintToString(text);

    // The plain loop, and the narrower vector loops where the processor has wider ones: with
    // few short grams tested on their bytes' halves first, and without, reading the filters
    // both ways.
    GramScanner::useWideVectors(false);
    const auto halves = scan(scanner, text, true);
    GramScanner::useByteHashes(false);
    GramScanner::readFilters(GramScanner::FilterReads::Gathers);
    const auto gathered = scan(scanner, text, true);
    GramScanner::readFilters(GramScanner::FilterReads::Loads);
    const auto loaded = scan(scanner, text, true);
    GramScanner::readFilters(GramScanner::FilterReads::Fastest);
    GramScanner::useByteHashes(true);
    GramScanner::useWideVectors(true);
    for (const auto& other : {scan(scanner, text, false), halves, gathered, loaded}) {
        ASSERT_EQ(other.size(), hits.size());
        for (size_t k = 0; k < hits.size(); ++k)
            ASSERT_TRUE(other[k].at == hits[k].at && other[k].start == hits[k].start && other[k].pattern == hits[k].pattern);
    }
}

// The text scanned in random pieces finds what the plain loop finds in it whole, with the widest
// vectors, the 256-bit loops and the plain loop: a loop that strays past the end of its piece
// finds an occurrence twice, one that starts its stride anew misses some.
void expectSameInPieces(const GramScanner& scanner, const std::string& text, std::mt19937& rng)
{
    const auto whole = scan(scanner, text, false);
    for (const auto& [vectors, wide] : {std::pair{true, true}, {true, false}, {false, false}}) {
        GramScanner::useVectors(vectors);
        GramScanner::useWideVectors(wide);
        std::vector<GramScanner::Hit> pieces;
        for (size_t from = 0, to; from < text.size(); from = to) {
            to = std::min(text.size(), from + 1 + rng() % 64);
            scanner.collect(text, from, to, pieces);
        }
        GramScanner::useVectors(true);
        GramScanner::useWideVectors(true);
        ASSERT_EQ(pieces.size(), whole.size());
        for (size_t k = 0; k < whole.size(); ++k)
            ASSERT_TRUE(pieces[k].at == whole[k].at && pieces[k].pattern == whole[k].pattern) << k;
    }
}

}  // namespace

// Short alphabets make grams shared by many strings and strings shorter than a gram.
TEST(GramScanner, ReportsExactlyTheOccurrences)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::string> owned;
        for (int i = 0, n = 1 + static_cast<int>(rng() % 12); i < n; ++i)
            owned.push_back(randomString(rng, "ab\xE3", rng() % 9));
        expectExactHits(owned, randomString(rng, "abc\xE3", rng() % 60));
    }
}

// Between a dozen and a hundred-odd grams: a filter small enough to be read from registers, so
// that more positions pass it by chance.
TEST(GramScanner, ReportsExactlyTheOccurrencesOfSomeDozensOfStrings)
{
    std::mt19937 rng(14);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::string> owned;
        const std::string text = randomString(rng, "abcd\xE3\x81", 600 + rng() % 50);
        for (int i = 0, n = 13 + static_cast<int>(rng() % 120); i < n; ++i)
            owned.push_back(i % 3 ? randomString(rng, "abcd\xE3", 3 + rng() % 6) : text.substr(rng() % 590, 3 + rng() % 6));
        expectExactHits(owned, text);
    }
}

// A hit at every position: the vector loop fills the batch of candidates to the brim just before
// the plain loop takes over the last few positions.
TEST(GramScanner, ReportsEveryPositionOfADenseText)
{
    for (size_t length = 250; length <= 290; ++length)
        expectExactHits({"a", "b"}, std::string(length, 'a'));
}

// Thousands of strings get eight-byte grams, and the text many candidates at once; strings
// longer than sixteen bytes are compared partly in memory.
TEST(GramScanner, ReportsExactlyTheOccurrencesOfAGlossary)
{
    std::mt19937 rng(12);
    for (int round = 0; round < 6; ++round) {
        std::vector<std::string> owned;
        for (int i = 0; i < 4000; ++i)
            owned.push_back(randomString(rng, "ab\xE3\x81", 1 + rng() % 24));
        const std::string text = randomString(rng, "abc\xE3\x81", 2000 + rng() % 100);
        // Pieces of the text, and copies with one byte changed: they pass the filter where the
        // piece occurs, and only the compare tells them apart.
        for (int i = 0; i < 300; ++i) {
            std::string piece = text.substr(rng() % 1900, 9 + rng() % 16);
            owned.push_back(piece);
            piece[rng() % piece.size()] ^= 0x20;
            owned.push_back(piece);
        }
        expectExactHits(owned, text);
    }
}

// Up to a thousand-odd strings of one to four bytes: every class is tested on hashes of a byte
// per position, sixty-four positions at once (up to 192 strings, on the halves of each byte,
// thirty-two at once, where the processor lacks the 512-bit instructions), and must find what
// the plain loop finds, also when
// the scan starts and stops anywhere. With hundreds of strings the largest class's positions
// wait to be tested sixteen at a time, until another class's turn up. With strings of up to
// twelve bytes the grams lie anywhere within them.
TEST(GramScanner, FindsShortStringsSixtyFourPositionsAtATime)
{
    std::mt19937 rng(15);
    struct Case {
        size_t strings, fourBytesInSixteen, longest = 4;
    };
    for (const Case c : {Case{1, 0}, Case{5, 0}, Case{40, 0}, Case{150, 0}, Case{190, 0}, Case{600, 0}, Case{300, 15},
                         Case{1200, 15}, Case{20, 0, 12}, Case{150, 0, 12}, Case{1200, 0, 12}}) {
        // Mostly four-byte strings, and shorter ones with a letter the text seldom has.
        const std::string alphabet = "abcd\xE3\x81\x82";
        std::string text = randomString(rng, alphabet, 6000 + rng() % 64);
        for (size_t at = rng() % 50; at < text.size(); at += 1 + rng() % 100)
            text[at] = 'x';
        std::vector<std::string> owned;
        for (size_t i = 0; i < c.strings; ++i) {
            if (i % 16 < c.fourBytesInSixteen) {
                owned.push_back(i % 3 ? randomString(rng, alphabet, 4) : text.substr(rng() % 5990, 4));
                continue;
            }
            const size_t length = c.fourBytesInSixteen > 0 ? 1 + (i / 16) % 3 : 1 + i % c.longest;
            std::string s = i % 3 ? randomString(rng, alphabet, length) : text.substr(rng() % 5990, length);
            if (c.fourBytesInSixteen > 0)
                s[0] = 'x';
            owned.push_back(s);
        }
        expectExactHits(owned, text);
        const std::vector<std::string_view> patterns(owned.begin(), owned.end());
        expectSameInPieces(GramScanner(patterns), text, rng);
    }
}

// A hundred-odd single characters among thousands of longer strings: the characters are tested
// on their bytes' halves, the rest hashed, in one loop, which must find what the others find.
TEST(GramScanner, FindsFewShortStringsAmongManyLongerOnes)
{
    std::mt19937 rng(16);
    const std::string alphabet = "ab\xE3\x81\x82\x83";
    for (const size_t characters : {1, 40, 150}) {
        std::string text = randomString(rng, alphabet, 5000 + rng() % 64);
        std::vector<std::string> owned;
        for (size_t i = 0; i < characters; ++i)
            owned.push_back(i % 2 ? randomString(rng, alphabet, 3) : text.substr(rng() % 4990, 3));
        for (size_t i = 0; i < 3000; ++i) {
            const size_t length = 5 + rng() % 12;
            owned.push_back(i % 3 ? randomString(rng, alphabet, length) : text.substr(rng() % (5000 - length), length));
        }
        expectExactHits(owned, text);
        const std::vector<std::string_view> patterns(owned.begin(), owned.end());
        expectSameInPieces(GramScanner(patterns), text, rng);
    }
}

// Strings long enough for every class to be probed at a stride: eight-byte grams every fourth
// position (thousands of strings), four-byte ones every second. Each occurrence must be found
// exactly once whichever of its grams the probed positions fall on, also where the scan starts
// and stops at positions that are not multiples of the stride.
TEST(GramScanner, FindsEachOccurrenceOnceWhenProbingEveryFewPositions)
{
    std::mt19937 rng(13);
    struct Case {
        size_t strings, shortest, longest;
    };
    for (const Case c : {Case{3000, 11, 20}, Case{40, 5, 9}, Case{8, 5, 12}}) {
        std::vector<std::string> owned;
        const std::string text = randomString(rng, "ab\xE3\x81", 3000);
        for (size_t i = 0; i < c.strings; ++i) {
            const size_t length = c.shortest + rng() % (c.longest - c.shortest + 1);
            owned.push_back(i % 2 ? randomString(rng, "ab\xE3\x81", length) : text.substr(rng() % (3000 - length), length));
        }
        expectExactHits(owned, text);
        const std::vector<std::string_view> patterns(owned.begin(), owned.end());
        expectSameInPieces(GramScanner(patterns), text, rng);
    }
}
