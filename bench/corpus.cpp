/*
 * Generates a reproducible Japanese-like text and a glossary of words that occur in it. One seeded
 * generator draws a vocabulary of distinct words and then the lines, whose words are picked by
 * Zipf rank and counted as they are appended. Those counts decide which words may enter the
 * glossary. The glossary is drawn after the text is complete, so the text depends on size and seed
 * but not on the number of pairs. An added, removed or reordered draw changes everything drawn
 * after it.
 */
#include "corpus.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_set>

namespace kawarin::bench {
namespace {

// Encodes one to three bytes, enough up to U+FFFF, which covers every range used here. U+3042
// takes the last branch and gives E3 81 82.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string randomWord(std::mt19937& rng)
{
    std::string w;
    const auto pick = [&](char32_t first, char32_t last, int minLen, int maxLen) {
        const int n = minLen + static_cast<int>(rng() % static_cast<unsigned>(maxLen - minLen + 1));
        for (int i = 0; i < n; ++i)
            appendUtf8(w, first + static_cast<char32_t>(rng() % (last - first + 1)));
    };
    switch (rng() % 10) {
    case 0: case 1: case 2: case 3: case 4:
        pick(0x4E00, 0x6FFF, 2, 3);  // kanji words
        break;
    case 5: case 6:
        pick(0x30A1, 0x30F3, 3, 6);  // katakana words
        break;
    case 7: case 8:
        pick(0x3041, 0x3093, 2, 4);  // hiragana words
        break;
    default:
        pick(U'a', U'z', 3, 8);      // ASCII words
    }
    return w;
}

/// Word ranks drawn with probability proportional to 1 / rank.
class Zipf {
public:
    explicit Zipf(size_t n) : cdf_(n)
    {
        double sum = 0;
        for (size_t r = 0; r < n; ++r)
            cdf_[r] = sum += 1.0 / static_cast<double>(r + 1);
        for (double& c : cdf_)
            c /= sum;
    }
    // Draws u in [0, 1) and returns the first rank whose cumulative share reaches it. With three
    // ranks the shares are 0.545, 0.818 and 1, so u = 0.6 gives rank 1.
    size_t operator()(std::mt19937& rng) const
    {
        const double u = std::uniform_real_distribution<double>(0, 1)(rng);
        return std::min<size_t>(static_cast<size_t>(std::lower_bound(cdf_.begin(), cdf_.end(), u) - cdf_.begin()),
                                cdf_.size() - 1);
    }

private:
    std::vector<double> cdf_;
};

const char* const kParticles[] = {"は", "が", "の", "を", "に", "で", "と", "も", "から", "まで"};
const char* const kPunctuation[] = {"、", "。", "「", "」", "・", " ", "，", "！", "？"};

// A word's position becomes its Zipf rank, so the words drawn first are the frequent ones. Repeats
// are dropped, since a second copy would split one word's count over two ranks.
std::vector<std::string> makeVocabulary(std::mt19937& rng, size_t size)
{
    std::unordered_set<std::string> seen;
    std::vector<std::string> words;
    while (words.size() < size) {
        std::string w = randomWord(rng);
        if (seen.insert(w).second)
            words.push_back(std::move(w));
    }
    return words;
}

// One line of roughly `chars` characters.
void appendLine(std::string& text, size_t chars, const std::vector<std::string>& vocabulary, const Zipf& zipf,
                std::mt19937& rng, std::vector<uint32_t>& counts)
{
    const size_t start = text.size();
    while (text.size() - start < chars * 2) {  // about two bytes a character on average
        const size_t rank = zipf(rng);
        text += vocabulary[rank];
        ++counts[rank];
        const unsigned r = rng() % 16;
        if (r < 6)
            text += kParticles[r % std::size(kParticles)];
        else if (r < 9)
            text += kPunctuation[rng() % std::size(kPunctuation)];
        else if (r == 9)
            text += std::to_string(rng() % 10000);
    }
    text += '\n';
}

}  // namespace

Corpus makeCorpus(size_t bytes, size_t pairs, uint32_t seed)
{
    std::mt19937 rng(seed);
    const auto vocabulary = makeVocabulary(rng, 60000);
    const Zipf zipf(vocabulary.size());
    Corpus corpus;
    // The loop below stops behind a whole line, so the text may pass `bytes`. The longest line
    // asks for 19,999 characters, about 40,000 bytes, which the extra 65,536 covers without a
    // reallocation.
    corpus.text.reserve(bytes + 65536);
    std::vector<uint32_t> counts(vocabulary.size(), 0), countsInHead;
    while (corpus.text.size() < bytes) {
        const size_t chars = rng() % 1000 == 0 ? 5000 + rng() % 15000 : 20 + rng() % 181;
        appendLine(corpus.text, chars, vocabulary, zipf, rng, counts);
        if (countsInHead.empty() && corpus.text.size() >= (10u << 20))
            countsInHead = counts;
    }
    if (countsInHead.empty())
        countsInHead = counts;
    // Glossary entries: words that occur, in a shuffled order so frequent ones are spread out.
    std::vector<size_t> occurring;
    for (size_t r = 0; r < vocabulary.size(); ++r)
        if (countsInHead[r] > 0)
            occurring.push_back(r);
    std::mt19937 pick(seed + 1);
    // Must run before the shuffle: `occurring` is still in rank order here, so this takes the 31st
    // occurring word, a frequent one.
    if (pairs == 1)
        occurring = {occurring[std::min<size_t>(30, occurring.size() - 1)]};
    // Shuffling the full list before cutting it makes a shorter glossary the start of a longer one
    // for the same size and seed, except for the single pair chosen above.
    std::shuffle(occurring.begin(), occurring.end(), pick);
    occurring.resize(std::min(pairs, occurring.size()));
    for (size_t i = 0; i < occurring.size(); ++i) {
        corpus.searches.push_back(vocabulary[occurring[i]]);
        corpus.replacements.push_back(numberedReplacement(i));
    }
    return corpus;
}

std::vector<std::string> rareWords(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::unordered_set<std::string> seen;
    std::vector<std::string> words;
    while (words.size() < count) {
        std::string w;
        for (int i = 0; i < 4; ++i)
            appendUtf8(w, 0x4E00 + static_cast<char32_t>(rng() % 0x2200));
        if (seen.insert(w).second)
            words.push_back(std::move(w));
    }
    return words;
}

std::string numberedReplacement(size_t i)
{
    std::string r = "【";
    for (const char d : std::to_string(i))
        appendUtf8(r, U'０' + static_cast<char32_t>(d - '0'));  // full-width digits never occur in the text
    return r + "】";
}

}  // namespace kawarin::bench
