// UTF-16 judged in pieces, as a stream is read: the verdict is that of the whole text,
// wherever the pieces split a code unit or a surrogate pair.
#include "utf16_check.h"

#include <gtest/gtest.h>

#include "recognition.h"

using namespace kawarin;
using namespace kawarin::cli;

// The expected verdict comes from firstInvalidByte on the uncut text; Utf16Check must reach the
// same one from three pieces.
TEST(Utf16Check, PiecesGiveTheVerdictOfTheWholeText)
{
    const struct {
        const char* what;
        // The lengths are given because the texts hold NUL bytes, at which a plain literal would
        // end.
        std::string text;  // UTF-16LE
    } cases[] = {
        {"a pair between breaks", std::string("a\0\n\0\x42\xD8\xB7\xDF\r\0", 10)},
        {"two pairs in a row", std::string("\x3D\xD8\x00\xDE\x3D\xD8\x01\xDE", 8)},
        {"a high surrogate at the end", std::string("a\0\x42\xD8", 4)},
        {"a high surrogate before a letter", std::string("\x42\xD8" "a\0", 4)},
        {"a low surrogate alone", std::string("a\0\xB7\xDF", 4)},
        {"an odd byte at the end", std::string("a\0\x42\xD8\xB7\xDF" "b", 7)},
        {"a pair cut by the end", std::string("a\0\x42\xD8\xB7", 5)},
    };
    for (const auto& c : cases) {
        // Taken once from the little-endian bytes and used for both orders, since swapping the
        // bytes of each unit leaves the units the same.
        const bool whole = firstInvalidByte(c.text, Encoding::Utf16Le) == std::string_view::npos;
        for (const bool bigEndian : {false, true}) {
            std::string text = c.text;
            // An odd last byte has no partner and stays: of 7 bytes, three pairs are swapped.
            for (size_t i = 0; bigEndian && i + 1 < text.size(); i += 2)
                std::swap(text[i], text[i + 1]);
            const Encoding encoding = bigEndian ? Encoding::Utf16Be : Encoding::Utf16Le;
            // Covers every cut into three pieces, empty ones included: a text of 4 bytes gives 15.
            for (size_t first = 0; first <= text.size(); ++first)
                for (size_t second = first; second <= text.size(); ++second) {
                    SCOPED_TRACE(std::string(c.what) + (bigEndian ? " BE" : " LE") + ", cut at " +
                                 std::to_string(first) + " and " + std::to_string(second));
                    // Each cut needs a new check, because one carries its state from piece to
                    // piece.
                    Utf16Check check(encoding);
                    const std::string_view all = text;
                    check.add(all.substr(0, first));
                    check.add(all.substr(first, second - first));
                    check.add(all.substr(second));
                    EXPECT_EQ(check.valid(), whole);
                }
        }
    }
}
