#pragma once

#include <optional>
#include <string>
#include <vector>

#include "encoding.h"

namespace kawarin::cli {

/// A list file as read: its bytes, how they were recognised, and its entries in UTF-8.
struct ListFile {
    std::string path;
    std::string bytes;
    Recognition recognition;
    std::vector<std::string> entries;

    /// Reads and decodes the list file at `path`. Throws FileError.
    static ListFile read(const std::string& path);

    /// The first `count` entries in `target` (raw bytes when empty). An entry that `target`
    /// cannot express throws a FileError naming this file and the line; `mainName` is the text
    /// whose encoding it is.
    std::vector<std::string> entriesIn(std::optional<Encoding> target, size_t count,
                                       const std::string& mainName) const;

private:
    void requireReadable(size_t line, Encoding target) const;
};

/// The search and replacement lists.
struct PairLists {
    ListFile searches;
    ListFile replacements;

    /// The number of pairs: the smaller of the two lists' lengths.
    size_t pairCount() const { return std::min(searches.entries.size(), replacements.entries.size()); }
};

}  // namespace kawarin::cli
