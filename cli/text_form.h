#pragma once

#include <optional>
#include <string_view>

#include "charset.h"
#include "encoding.h"
#include "options.h"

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

/// Decides the form of a main text from the --encoding option and the text's first bytes
/// (`sample`; `wholeText` when it is the complete text, not a prefix).
TextForm chooseForm(TextEncoding option, std::string_view sample, bool wholeText);

}  // namespace kawarin::cli
