#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kawarin::bench {

/// The first `pairs` of `candidates` (in their order) whose occurrences in `text` never overlap
/// an occurrence of another chosen one. With replacements that share no character with the
/// text, such a glossary gives the same result applied pair after pair or in one pass (an
/// alternation, an automaton): what a user with a glossary of words that do not interact would
/// compare against.
std::vector<std::string> separateGlossary(std::string_view text, const std::vector<std::string>& candidates,
                                          size_t pairs);

}  // namespace kawarin::bench
