#include "text_form.h"

namespace kawarin::cli {
namespace {

// A prefix may end inside a character: judge it only up to its last line break, or, in a
// text without one, without a UTF-8 sequence cut short at its end.
std::string_view wholeCharacters(std::string_view sample)
{
    const size_t lastBreak = sample.find_last_of("\r\n");
    if (lastBreak != std::string_view::npos)
        return sample.substr(0, lastBreak + 1);
    for (size_t back = 1; back <= 3 && back <= sample.size(); ++back) {
        const unsigned char byte = static_cast<unsigned char>(sample[sample.size() - back]);
        if (byte < 0x80)
            break;
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
        if (length > back)
            return sample.substr(0, sample.size() - back);
        if (length > 0)
            break;
    }
    return sample;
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
    const Recognition found = recogniseEncoding(wholeText ? sample : wholeCharacters(sample));
    return {found.encoding, found.bomSize};
}

}  // namespace kawarin::cli
