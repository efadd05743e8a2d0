/*
 * Turns a file's bytes into UTF-8 text, and UTF-8 text back into bytes. decodeText takes the
 * encoding and the mark's length from recogniseEncoding, cuts the mark off and gives the rest to
 * decodeAs. encodeText goes the other way, a character at a time through encodeCharacter, and
 * writes no mark: byteOrderMark supplies that separately. The functions share nothing but
 * constants.
 */
#include "encoding.h"

#include <algorithm>

#include "japanese_codec.h"
#include "recognition.h"
#include "unicode.h"

namespace kawarin {
namespace {

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view utf16LeBom = "\xFF\xFE";
constexpr std::string_view utf16BeBom = "\xFE\xFF";

std::optional<std::string> encodeCharacter(char32_t cp, Encoding encoding)
{
    std::string out;
    switch (encoding) {
    case Encoding::Utf8: unicode::appendUtf8(out, cp); return out;
    case Encoding::Utf16Le: unicode::appendUtf16(out, cp, false); return out;
    case Encoding::Utf16Be: unicode::appendUtf16(out, cp, true); return out;
    case Encoding::Cp932: return japanese::encodeCp932(cp);
    case Encoding::EucJp: return japanese::encodeEucJp(cp);
    }
    return std::nullopt;
}

}  // namespace

Recognition recogniseEncoding(std::string_view bytes)
{
    if (bytes.starts_with(utf8Bom))
        return {Encoding::Utf8, utf8Bom.size()};
    if (bytes.starts_with(utf16LeBom))
        return {Encoding::Utf16Le, utf16LeBom.size()};
    if (bytes.starts_with(utf16BeBom))
        return {Encoding::Utf16Be, utf16BeBom.size()};
    // Cut only after the marks are tested, since UTF-16 has a zero byte in each ASCII character
    // (`a` is 61 00 in little endian). Without a NUL, find gives npos and the whole text is kept.
    const std::string_view text = bytes.substr(0, bytes.find('\0'));
    // An empty text passes too. Returning here keeps plain ASCII from the choice below, where
    // CP932 wins whenever it is among the close readings.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return {Encoding::Utf8};
    // In doubt, CP932: the encoding list files were always kept in.
    const std::vector<Reading> close = closeReadings(weighReadings(text));
    for (const Reading& reading : close)
        if (reading.encoding == Encoding::Cp932)
            return {Encoding::Cp932};
    return {close.front().encoding};
}

std::string decodeAs(std::string_view bytes, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: {
        if (unicode::isValidUtf8(bytes))
            return std::string(bytes);
        std::string out;
        for (size_t pos = 0; pos < bytes.size();)
            unicode::appendUtf8(out, unicode::nextUtf8(bytes, pos));
        return out;
    }
    case Encoding::Utf16Le: return unicode::decodeUtf16(bytes, false);
    case Encoding::Utf16Be: return unicode::decodeUtf16(bytes, true);
    case Encoding::Cp932: return japanese::decodeCp932(bytes);
    case Encoding::EucJp: return japanese::decodeEucJp(bytes);
    }
    return {};
}

DecodedText decodeText(std::string_view bytes)
{
    const Recognition found = recogniseEncoding(bytes);
    return {decodeAs(bytes.substr(found.bomSize), found.encoding), found.encoding, found.bomSize > 0};
}

std::optional<std::string> encodeText(std::string_view utf8, Encoding encoding, char32_t* unexpressible)
{
    std::string out;
    // Only a first guess: `あ` shrinks from three bytes to two in CP932, while ASCII doubles in
    // UTF-16 and makes the string grow.
    out.reserve(utf8.size());
    for (size_t pos = 0; pos < utf8.size();) {
        bool valid = true;
        const char32_t cp = unicode::nextUtf8(utf8, pos, &valid);
        // Broken bytes fail whatever the target, even UTF-8, where U+FFFD itself could be written;
        // text encoded so far is dropped.
        const auto bytes = valid ? encodeCharacter(cp, encoding) : std::nullopt;
        if (!bytes) {
            if (unexpressible)
                *unexpressible = cp;
            return std::nullopt;
        }
        out += *bytes;
    }
    return out;
}

std::string_view byteOrderMark(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return utf8Bom;
    case Encoding::Utf16Le: return utf16LeBom;
    case Encoding::Utf16Be: return utf16BeBom;
    default: return {};
    }
}

std::string_view encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8: return "UTF-8";
    case Encoding::Utf16Le: return "UTF-16LE";
    case Encoding::Utf16Be: return "UTF-16BE";
    case Encoding::Cp932: return "CP932";
    case Encoding::EucJp: return "EUC-JP";
    }
    return {};
}

}  // namespace kawarin
