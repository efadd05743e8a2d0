// kawarin-corpus: writes the generated benchmark text and its glossaries as files, so that every
// tool in the side-by-side run reads exactly the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus.h"
#include "separate_glossary.h"

namespace {

struct Options {
    size_t bytes = 100u << 20;
    std::vector<size_t> pairs{1, 100, 1000, 10000};
    std::filesystem::path out = ".";
};

const char* const kUsage =
    "Usage: kawarin-corpus [--bytes N[K|M]] [--pairs N,N,...] [--out DIR]\n"
    "Writes DIR/text.txt (N bytes, K = KiB, M = MiB; default 100M) and DIR/search-N.txt,\n"
    "DIR/replace-N.txt for each pair count (default 1,100,1000,10000), all from a fixed seed;\n"
    "DIR/search-separate-N.txt and DIR/replace-separate-N.txt hold a glossary whose search texts\n"
    "never overlap each other in the text (the same result pair after pair or in one pass).\n";

// Reads leading decimal digits; what follows them must be nothing, "K" or "M" exactly, so "64M"
// gives 67,108,864 and "64k" is refused. Pair counts pass through here too: "1K" means 1,024
// pairs.
size_t parseSize(const std::string& s)
{
    char* end = nullptr;
    const unsigned long long n = std::strtoull(s.c_str(), &end, 10);
    if (end == s.c_str())
        throw std::invalid_argument("not a number: " + s);
    const std::string unit(end);
    if (unit.empty())
        return n;
    if (unit == "K")
        return n << 10;
    if (unit == "M")
        return n << 20;
    throw std::invalid_argument("unknown unit in " + s);
}

std::vector<size_t> parseList(const std::string& s)
{
    std::vector<size_t> list;
    // The `<=` lets an empty last item reach parseSize, so "1," and an empty list throw instead of
    // being shortened silently. For "1,100" the items start at 0 and 2, and start = 6 then ends
    // the loop. The result holds at least one count.
    for (size_t start = 0; start <= s.size();) {
        const size_t comma = std::min(s.find(',', start), s.size());
        list.push_back(parseSize(s.substr(start, comma - start)));
        start = comma + 1;
    }
    return list;
}

Options parseOptions(int argc, char* argv[])
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        // Every option except help takes a value, so this check stands before the index moves on
        // to read it. A repeated option overrides the earlier one.
        if (i + 1 >= argc)
            throw std::invalid_argument("missing value after " + arg);
        const std::string value = argv[++i];
        if (arg == "--bytes")
            o.bytes = parseSize(value);
        else if (arg == "--pairs")
            o.pairs = parseList(value);
        else if (arg == "--out")
            o.out = value;
        else
            throw std::invalid_argument("unknown option " + arg);
    }
    return o;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing before the check brings out errors of buffered writes as well as a failed open; the
    // stream's destructor would drop them without a word.
    if (!f.flush())
        throw std::runtime_error(path.string() + ": cannot write");
}

// Each entry ends with a break, the last included, so line i of a search file pairs with line i of
// its replace file.
std::string joinLines(const std::vector<std::string>& entries)
{
    std::string s;
    for (const auto& e : entries)
        s += e + '\n';
    return s;
}

std::filesystem::path listPath(const std::filesystem::path& dir, const std::string& kind, size_t pairs)
{
    return dir / (kind + '-' + std::to_string(pairs) + ".txt");
}

// `glossary` is the middle of the file name, empty or "-separate": with 100 pairs the latter gives
// search-separate-100.txt and replace-separate-100.txt.
void writeLists(const std::filesystem::path& dir, const std::string& glossary, size_t pairs,
                const std::vector<std::string>& searches, const std::vector<std::string>& replacements)
{
    writeFile(listPath(dir, "search" + glossary, pairs), joinLines(searches));
    writeFile(listPath(dir, "replace" + glossary, pairs), joinLines(replacements));
}

// Drawn from every word of the text in glossary order, then words that hardly occur when the
// text has too few, so that each count's list starts with the one before it.
void writeSeparateLists(const Options& o, const std::string& text)
{
    size_t most = 0;
    for (const size_t n : o.pairs)
        most = std::max(most, n);
    // SIZE_MAX pairs keeps every word that makeCorpus counts as occurring, in its shuffled order.
    auto everyWord = kawarin::bench::makeCorpus(o.bytes, SIZE_MAX).searches;
    // The candidates are filled up to twice the largest count. With 10,000 pairs wanted and 15,000
    // words occurring, 5,000 rare words go behind them, so words of the text keep their place in
    // front.
    if (everyWord.size() < 2 * most) {
        auto rare = kawarin::bench::rareWords(2 * most - everyWord.size());
        everyWord.insert(everyWord.end(), rare.begin(), rare.end());
    }
    const auto separate = kawarin::bench::separateGlossary(text, everyWord, most);
    for (const size_t n : o.pairs) {
        // The selection may hold fewer than n entries; the files then have fewer lines than the
        // count in their name.
        const std::vector<std::string> searches(separate.begin(), separate.begin() + std::min(n, separate.size()));
        std::vector<std::string> replacements;
        for (size_t i = 0; i < searches.size(); ++i)
            replacements.push_back(kawarin::bench::numberedReplacement(i));
        writeLists(o.out, "-separate", n, searches, replacements);
    }
}

void run(const Options& o)
{
    std::filesystem::create_directories(o.out);
    std::string text;
    for (const size_t n : o.pairs) {
        // The text depends only on the seed and the size; each glossary is drawn from it.
        auto corpus = kawarin::bench::makeCorpus(o.bytes, n);
        writeLists(o.out, "", n, corpus.searches, corpus.replacements);
        // The first pass keeps its text and later passes drop theirs, which are identical because
        // size and seed are the same.
        if (text.empty())
            text = std::move(corpus.text);
    }
    writeFile(o.out / "text.txt", text);
    writeSeparateLists(o, text);
}

}  // namespace

// Bad options and failed writes both arrive here as exceptions and end with a message on stderr
// and status 1, while help has already left with status 0. Files written before a failure stay in
// place.
int main(int argc, char* argv[])
{
    try {
        run(parseOptions(argc, argv));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kawarin-corpus: %s\n", e.what());
        return 1;
    }
    return 0;
}
