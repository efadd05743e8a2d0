#pragma once

#include <optional>
#include <string>
#include <vector>

#include "encoding.h"
#include "packed_texts.h"
#include "recognition.h"

namespace kawarin::cli {

/// A list file as read: its bytes, the encoding its byte order mark names, if it has one, and
/// which part of each line is an entry (a pair file holds "search TAB replacement" lines).
struct ListFile {
    enum class Column { Whole, Search, Replacement };

    std::string path;
    std::string bytes;
    std::optional<Recognition> bom;
    Column column = Column::Whole;

    /// Reads the list file at `path`. Throws FileError.
    static ListFile read(const std::string& path);
    /// Reads a pair file: its search column and its replacement column; an empty line is an
    /// empty pair. Throws FileError, also for another line without a TAB.
    static std::pair<ListFile, ListFile> readPairs(const std::string& path);

    /// The encoding the file is read in when the lists as a whole are read in `lists`.
    Encoding encodingFor(Encoding lists) const { return bom ? bom->encoding : lists; }

    /// The first `count` entries, read in `encoding` and converted into `target` (raw bytes
    /// when there is no target). An entry that is not valid `encoding` or that `target` cannot
    /// express throws a FileError naming this file and the line; `mainName` is the text whose
    /// encoding `target` is.
    PackedTexts entriesIn(Encoding encoding, std::optional<Encoding> target, size_t count,
                          const std::string& mainName) const;
    /// How many entries the file holds, read in `encoding`.
    size_t entryCount(Encoding encoding) const;

    /// Every entry in UTF-8, read in `encoding` (for showing them).
    std::vector<std::string> entries(Encoding encoding) const;

    /// The bytes after the byte order mark.
    std::string_view body() const;

private:
    /// The text the entries are split from, the file being in `own`: the body itself, or for
    /// UTF-16 the body decoded to UTF-8 into `decoded`. Throws FileError for invalid UTF-16.
    std::string_view splitText(Encoding own, std::string& decoded) const;
    void requireValidUtf16(std::string_view text, Encoding own) const;
    void requireDecodable(const PackedTexts& entries, std::string_view read, Encoding from, Encoding own) const;
    PackedTexts converted(const PackedTexts& entries, std::string_view read, Encoding from, Encoding target,
                          const std::string& mainName) const;
};

/// The search and replacement lists, read as one glossary: both in one encoding (unless a byte
/// order mark or the user says otherwise).
class PairLists {
public:
    /// `forced` is the encoding the user named for both lists, if any.
    PairLists(ListFile searches, ListFile replacements, std::optional<Encoding> forced);

    /// The encodings the lists can be read in, best first, with how likely each makes them.
    const std::vector<Reading>& readings() const { return readings_; }
    /// True when no entry has a byte above 0x7F: every reading gives the same entries.
    bool plainAscii() const { return plainAscii_; }

    /// The number of pairs: the smaller of the two lists' lengths.
    size_t pairCount() const { return pairCount_; }
    /// The entries of the best reading, in UTF-8 (for showing them). Made on each call: a list of
    /// a million pairs would otherwise keep a copy all through the run.
    std::vector<std::string> searchTexts() const { return searches_.entries(readings_.front().encoding); }
    std::vector<std::string> replacementTexts() const { return replacements_.entries(readings_.front().encoding); }

    const ListFile& searches() const { return searches_; }
    const ListFile& replacements() const { return replacements_; }

private:
    std::vector<Reading> weigh(std::optional<Encoding> forced) const;

    ListFile searches_, replacements_;
    std::vector<Reading> readings_;
    bool plainAscii_ = false;
    size_t pairCount_ = 0;
};

}  // namespace kawarin::cli
