// kawarin-corpus: writes the generated benchmark text and its glossaries as files, so that every
// tool in the side-by-side run reads exactly the same bytes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "corpus.h"

namespace {

struct Options {
    size_t bytes = 100u << 20;
    std::vector<size_t> pairs{1, 100, 1000, 10000};
    std::filesystem::path out = ".";
};

const char* const kUsage =
    "Usage: kawarin-corpus [--bytes N[K|M]] [--pairs N,N,...] [--out DIR]\n"
    "Writes DIR/text.txt (N bytes, K = KiB, M = MiB; default 100M) and DIR/search-N.txt,\n"
    "DIR/replace-N.txt for each pair count (default 1,100,1000,10000), all from a fixed seed.\n";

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
    if (!f.flush())
        throw std::runtime_error(path.string() + ": cannot write");
}

std::string joinLines(const std::vector<std::string>& entries)
{
    std::string s;
    for (const auto& e : entries)
        s += e + '\n';
    return s;
}

std::filesystem::path listPath(const std::filesystem::path& dir, const char* kind, size_t pairs)
{
    std::string name = kind;
    name += '-';
    name += std::to_string(pairs);
    name += ".txt";
    return dir / name;
}

void run(const Options& o)
{
    std::filesystem::create_directories(o.out);
    bool textWritten = false;
    for (const size_t n : o.pairs) {
        // The text depends only on the seed and the size; each glossary is drawn from it.
        const auto corpus = kawarin::bench::makeCorpus(o.bytes, n);
        if (!textWritten)
            writeFile(o.out / "text.txt", corpus.text);
        textWritten = true;
        writeFile(listPath(o.out, "search", n), joinLines(corpus.searches));
        writeFile(listPath(o.out, "replace", n), joinLines(corpus.replacements));
    }
}

}  // namespace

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
