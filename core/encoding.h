#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kawarin {

/// An encoding a text file can be stored in.
enum class Encoding { Utf8, Utf16Le, Utf16Be, Cp932, EucJp };

/// What a file's bytes were recognised as: the encoding, and the length of its byte order mark
/// (0 when there is none).
struct Recognition {
    Encoding encoding;
    size_t bomSize = 0;
};

/// A file's text decoded to UTF-8, with the encoding it was recognised in.
struct DecodedText {
    std::string text;  ///< UTF-8 without the byte order mark; unreadable bytes become U+FFFD
    Encoding encoding;
    bool hadBom = false;
};

/// Recognises the encoding of a file's bytes: a byte order mark (UTF-8, UTF-16 LE/BE) first,
/// otherwise whichever of UTF-8, CP932 and EUC-JP reads most like text (see recognition.h),
/// and CP932 when it is as likely as the best.
/// Only the bytes before the first NUL byte are judged.
Recognition recogniseEncoding(std::string_view bytes);

/// Decodes bytes (without byte order mark) known to be in `encoding`. Bytes that make no
/// character become U+FFFD; a NUL stays a NUL, so that a list reader can end the text there.
std::string decodeAs(std::string_view bytes, Encoding encoding);

/// Recognises and decodes a whole file.
DecodedText decodeText(std::string_view bytes);

/// Encodes UTF-8 text into `encoding`, without byte order mark. CP932 uses the Windows table
/// and also takes the JIS-side characters typed on Linux (〜 U+301C, ‖ U+2016, − U+2212,
/// ¢ U+00A2, £ U+00A3, ¬ U+00AC, — U+2014) for the same bytes as their Windows-side twins.
/// Returns nothing when a character cannot be expressed; `unexpressible` then receives the
/// first such character (U+FFFD for invalid UTF-8).
std::optional<std::string> encodeText(std::string_view utf8, Encoding encoding,
                                      char32_t* unexpressible = nullptr);

/// The byte order mark of `encoding` ("" for CP932 and EUC-JP).
std::string_view byteOrderMark(Encoding encoding);

/// The encoding's usual name: "UTF-8", "UTF-16LE", "UTF-16BE", "CP932", "EUC-JP".
std::string_view encodingName(Encoding encoding);

}  // namespace kawarin
