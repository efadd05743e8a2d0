#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiled_pairs.h"
#include "line_parts.h"

namespace kawarin::detail {

/// The strategy for a line whose occurrences are all of settled texts (compiled_pairs.h): no
/// replacement creates an occurrence, and one only destroys the occurrences it overlaps, so the
/// restart rule comes down to "leftmost first, skip what overlaps", pair after pair, worked out
/// on the line as it was, in one pass.
class OnePassLine {
public:
    OnePassLine(const Substitution& sub, const CompiledPairs& engine, std::vector<uint64_t>& counts);

    /// Reads the line's occurrences from its hits. True when the line is one for this strategy:
    /// every hit of a settled text and inside the line, and (CP932, EUC-JP) no lone lead byte just
    /// before an occurrence, which could join its replacement's first byte.
    bool fits(std::string_view line, LineHits hits);

    /// Replaces what fits() read; false, having changed nothing, when none of it is a match.
    bool run(std::string_view line);
    std::string& text() { return current_; }

private:
    bool dropSplitCharacters(std::string_view line);
    bool startsCharacterIn(std::string_view line, size_t at, size_t reach, bool* strayLeadBefore = nullptr);
    void readCharacterStarts(std::string_view line, size_t reach);
    void chooseInCluster(size_t first, size_t last);

    const Substitution& sub_;
    const CompiledPairs& engine_;
    std::vector<uint64_t>& counts_;
    Charset charset_;
    std::vector<Occurrence> occurrences_;
    std::vector<size_t> clusterOrder_;
    std::vector<uint8_t> characterStarts_;
    std::string current_;
};

}  // namespace kawarin::detail
