#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "list_check.h"
#include "messages.h"
#include "substitution.h"

namespace kawarin::cli {

/// The entries a report quotes: every line of both lists, in UTF-8.
struct CheckedLists {
    const std::vector<std::string>& searches;
    const std::vector<std::string>& replacements;
};

/// Receives a report piece by piece: a long list can have a report far larger than itself.
using ReportWriter = std::function<void(std::string_view)>;

/// The findings for a reader, in the voice's language and charset: for each, the pair (or list
/// lines), what will happen and a suggestion; then a summary line.
void describeFindings(const std::vector<Finding>& findings, const CheckedLists& lists, const Voice& voice,
                      const ReportWriter& write);
std::string describeFindings(const std::vector<Finding>& findings, const CheckedLists& lists, const Voice& voice);

/// The same as one JSON document in UTF-8; with `counts`, the replacements per pair as well.
void findingsJson(const std::vector<Finding>& findings, const CheckedLists& lists, Language language,
                  const std::vector<uint64_t>* counts, const ReportWriter& write);
std::string findingsJson(const std::vector<Finding>& findings, const CheckedLists& lists, Language language,
                         const std::vector<uint64_t>* counts = nullptr);

/// The replacements per pair for a reader, in the voice's language and charset; then the pairs
/// that never matched (where files failed, only how many failed: the counts leave them out)
/// and, if given, the lines each strategy of the engine worked.
void statsText(const CheckedLists& lists, const std::vector<uint64_t>& counts, size_t failedFiles,
               const std::array<uint64_t, kStrategies>* strategies, const Voice& voice, const ReportWriter& write);

/// How one text worked was read: the encoding names of the text ("bytes" for none) and lists.
struct TextReadAs {
    std::string file, text, lists;
};

/// The replacements per pair and how each text worked was read, as one JSON document in UTF-8;
/// with files that failed, their number as "failed" (the counts leave them out).
void statsJson(const CheckedLists& lists, const std::vector<uint64_t>& counts, const std::vector<TextReadAs>& texts,
               size_t failedFiles, const ReportWriter& write);

}  // namespace kawarin::cli
