#include "text_form.h"

#include <algorithm>

#include "recognition.h"
#include "unicode.h"
#include "utf16_check.h"

namespace kawarin::cli {
namespace {

// A prefix may end inside a character: judge it only up to its last line break (recognition
// itself forgives a UTF-8 sequence cut short at the end).
std::string_view wholeLines(std::string_view sample)
{
    const size_t lastBreak = sample.find_last_of("\r\n");
    return lastBreak != std::string_view::npos ? sample.substr(0, lastBreak + 1) : sample;
}

// The same in UTF-16, whose breaks are code units.
std::string_view wholeUtf16Lines(std::string_view sample, Encoding encoding)
{
    const size_t end = afterLastUtf16Break(sample, 0, encoding == Encoding::Utf16Be);
    return end > 0 ? sample.substr(0, end) : sample;
}

// Whether bytes that end a sample cut inside a line are a character the cut split: the rest of
// it lies after the sample.
bool splitCharacter(std::string_view tail, Encoding encoding)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(tail[i]); };
    switch (encoding) {
    case Encoding::Utf8: return !tail.empty() && tail.size() <= 3 && unicode::withoutCutLastSequence(tail).empty();
    case Encoding::Cp932: return tail.size() == 1 && ((byte(0) >= 0x81 && byte(0) <= 0x9F) || byte(0) >= 0xE0);
    case Encoding::EucJp:
        return (tail.size() == 1 && (byte(0) >= 0xA1 || byte(0) == 0x8E || byte(0) == 0x8F)) ||
               (tail.size() == 2 && byte(0) == 0x8F && byte(1) >= 0xA1);
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: {  // an odd byte, or a high surrogate with at most one byte of its partner
        const unsigned high = tail.size() >= 2 ? byte(encoding == Encoding::Utf16Be ? 0 : 1) : 0;
        return tail.size() == 1 || (tail.size() <= 3 && high >= 0xD8 && high <= 0xDB);
    }
    default: return false;
    }
}

bool isAscii(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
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

std::optional<TextForm> namedForm(TextEncoding option, std::string_view sample)
{
    switch (option) {
    case TextEncoding::Bytes: return TextForm{};
    case TextEncoding::Cp932: return TextForm{Encoding::Cp932};
    case TextEncoding::EucJp: return TextForm{Encoding::EucJp};
    case TextEncoding::Utf8: return TextForm{Encoding::Utf8, sample.starts_with("\xEF\xBB\xBF") ? 3u : 0u};
    case TextEncoding::Utf16:
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: return utf16Form(option, sample);
    case TextEncoding::Auto: break;
    }
    return std::nullopt;
}

/// A way to read the text alone; without a form, the text has nothing to tell encodings
/// apart and is taken in the encoding of the lists.
struct TextReading {
    std::optional<TextForm> form;
    double score = 0;
};

std::vector<TextReading> textReadings(TextEncoding option, std::string_view judged, std::string_view sample)
{
    if (const auto named = namedForm(option, sample))
        return {{*named}};
    const Recognition found = recogniseEncoding(sample);
    if (found.bomSize > 0)
        return {{TextForm{found.encoding, found.bomSize}}};
    if (isAscii(judged))
        return {{}};
    std::vector<TextReading> readings;
    for (const Reading& reading : weighReadings(judged))
        readings.push_back({TextForm{reading.encoding}, reading.score});
    return readings;
}

// Lists are almost always kept in their texts' encoding, or else in UTF-8.
double listPrior(const TextForm& form, Encoding lists)
{
    if (!form.encoding || lists == *form.workEncoding() || lists == *form.encoding)
        return 0;
    return lists == Encoding::Utf8 ? -3 : -5;
}

std::vector<Interpretation> interpretations(const std::vector<TextReading>& texts, const PairLists& lists)
{
    std::vector<Interpretation> all;
    for (const TextReading& text : texts)
        for (const Reading& list : lists.readings()) {
            const bool utf16Lists = list.encoding == Encoding::Utf16Le || list.encoding == Encoding::Utf16Be;
            const TextForm form = text.form ? *text.form : TextForm{utf16Lists ? Encoding::Utf8 : list.encoding};
            all.push_back({form, list.encoding, text.score + list.score + listPrior(form, list.encoding), std::nullopt});
            if (lists.plainAscii())
                break;  // every reading of the lists gives the same entries
        }
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
    std::erase_if(all, [&](const Interpretation& i) { return i.score < all.front().score - doubtMargin - matchEvidence; });
    return all;
}

// Where the text has bytes that make no character in the encoding it is worked in, or an
// encoding the user named reads far worse than another.
std::optional<FileError> misfit(TextEncoding option, const TextForm& form, std::string_view judged, bool cutInLine,
                                const std::string& name, uint64_t offset)
{
    if (!form.encoding)
        return std::nullopt;
    const std::string own(encodingName(*form.encoding));
    const std::string_view body = judged.substr(std::min(form.bomSize, judged.size()));
    if (const size_t bad = firstInvalidByte(body, *form.encoding);
        bad != std::string_view::npos && !(cutInLine && splitCharacter(body.substr(bad), *form.encoding)))
        return FileError{Message::NotInEncoding, {name, std::to_string(offset + bad + form.bomSize), own}};
    if (option == TextEncoding::Auto || form.bomSize > 0 || (!form.isUtf16() && isAscii(body)))
        return std::nullopt;
    const Reading best = weighReadings(body).front();
    if (best.encoding != *form.encoding && weighAs(body, *form.encoding) < best.score - doubtMargin)
        return FileError{Message::ReadsBetterAs, {name, std::string(encodingName(best.encoding)), own, own}};
    return std::nullopt;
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

EncodingChoice chooseEncodings(const Options& options, const PairLists& lists, std::string_view sample,
                               bool wholeText, const std::string& name, uint64_t sampleOffset)
{
    const std::string_view judged = wholeText ? sample : wholeLines(sample);
    EncodingChoice choice;
    choice.close = interpretations(textReadings(options.encoding, judged, sample), lists);
    // Each interpretation may be the one taken once the lists' matches are weighed.
    for (auto it = choice.close.begin(); it != choice.close.end(); ++it) {
        const auto same = std::find_if(choice.close.begin(), it, [&](const Interpretation& i) {
            return i.form.encoding == it->form.encoding && i.form.bomSize == it->form.bomSize;
        });
        if (same != it) {
            it->warning = same->warning;
            continue;
        }
        const TextForm& form = it->form;
        const std::string_view checked = wholeText || !form.isUtf16() ? judged : wholeUtf16Lines(sample, *form.encoding);
        const bool cutInLine = !wholeText && checked.size() == sample.size();
        it->warning = misfit(options.encoding, form, checked, cutInLine, name, sampleOffset);
    }
    return choice;
}

}  // namespace kawarin::cli
