#include "text_form.h"

namespace kawarin::cli {
namespace {

// A prefix may end inside a character: judge it only up to its last line break (recognition
// itself forgives a UTF-8 sequence cut short at the end).
std::string_view wholeLines(std::string_view sample)
{
    const size_t lastBreak = sample.find_last_of("\r\n");
    return lastBreak != std::string_view::npos ? sample.substr(0, lastBreak + 1) : sample;
}

// Without a byte order mark, ASCII-heavy UTF-16 shows its zero bytes on the high side.
Encoding guessUtf16Order(std::string_view sample)
{
    size_t zeroEven = 0, zeroOdd = 0;
    for (size_t i = 0; i < sample.size(); ++i)
        if (sample[i] == '\0')
            ++(i % 2 == 0 ? zeroEven : zeroOdd);
    return zeroEven > zeroOdd ? Encoding::Utf16Be : Encoding::Utf16Le;
}

TextForm utf16Form(TextEncoding option, std::string_view sample)
{
    const Recognition found = recogniseEncoding(sample);
    if (found.bomSize > 0 && (found.encoding == Encoding::Utf16Le || found.encoding == Encoding::Utf16Be))
        return {found.encoding, found.bomSize};
    if (option == TextEncoding::Utf16Le)
        return {Encoding::Utf16Le};
    if (option == TextEncoding::Utf16Be)
        return {Encoding::Utf16Be};
    return {guessUtf16Order(sample)};
}

}  // namespace

Charset TextForm::charset() const
{
    if (!encoding)
        return Charset::Bytes;
    switch (*workEncoding()) {
    case Encoding::Cp932: return Charset::Cp932;
    case Encoding::EucJp: return Charset::EucJp;
    default: return Charset::Utf8;
    }
}

TextForm chooseForm(TextEncoding option, std::string_view sample, bool wholeText)
{
    switch (option) {
    case TextEncoding::Bytes: return {};
    case TextEncoding::Cp932: return {Encoding::Cp932};
    case TextEncoding::EucJp: return {Encoding::EucJp};
    case TextEncoding::Utf8: return {Encoding::Utf8, sample.starts_with("\xEF\xBB\xBF") ? 3u : 0u};
    case TextEncoding::Utf16:
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: return utf16Form(option, sample);
    case TextEncoding::Auto: break;
    }
    const Recognition found = recogniseEncoding(wholeText ? sample : wholeLines(sample));
    return {found.encoding, found.bomSize};
}

}  // namespace kawarin::cli
