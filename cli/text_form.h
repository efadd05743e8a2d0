#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "charset.h"
#include "encoding.h"
#include "file_error.h"
#include "options.h"
#include "pair_lists.h"

namespace kawarin::cli {

/// How one main text is read and worked: its encoding (none for raw bytes) and the length of
/// the byte order mark it starts with, which is passed through untouched.
struct TextForm {
    std::optional<Encoding> encoding;
    size_t bomSize = 0;

    bool isUtf16() const { return encoding == Encoding::Utf16Le || encoding == Encoding::Utf16Be; }
    /// The encoding the lists are converted into: UTF-16 texts are worked as UTF-8.
    std::optional<Encoding> workEncoding() const { return isUtf16() ? Encoding::Utf8 : encoding; }
    /// Where a match may begin and end.
    Charset charset() const;
};

/// One way to take a main text and the lists together, and how likely it is.
struct Interpretation {
    TextForm form;
    Encoding lists;
    double score = 0;
    /// Where the text does not fit the encoding it is worked in under this interpretation.
    std::optional<FileError> warning;
};

/// How much likelier an interpretation is when the lists find something in the text read so: a
/// list is run on the texts it was made for, and its search texts seldom turn up by chance in a
/// reading the text was not written in.
inline constexpr double matchEvidence = 11;

/// What a main text and the lists may be: the interpretations close enough to the best one for
/// the lists' matches to decide (the best first).
struct EncodingChoice {
    std::vector<Interpretation> close;
};

/// Decides from the --encoding and --list-encoding options, the lists and the text's first
/// bytes (`sample`; `wholeText` when it is the complete text, not a prefix) how `name` is read.
/// `sampleOffset` is where the sample starts in the text (for the byte offsets of warnings).
EncodingChoice chooseEncodings(const Options& options, const PairLists& lists, std::string_view sample,
                               bool wholeText, const std::string& name, uint64_t sampleOffset = 0);

}  // namespace kawarin::cli
