#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kawarin::bench {

/// A generated Japanese-like text and glossaries whose search texts occur in it.
struct Corpus {
    std::string text;
    /// Search texts in glossary order, most frequent words spread through the list.
    std::vector<std::string> searches;
    std::vector<std::string> replacements;
};

/// Builds `bytes` of text (kanji, kana, katakana words, ASCII, digits, punctuation; lines of
/// 20-200 characters and a few very long ones) and `pairs` pairs, all from `seed`. The search
/// texts occur in the first ten megabytes with Zipf-like frequencies; replacements share no
/// character with the text, so replacing all occurrences pair after pair is the same for every
/// tool.
Corpus makeCorpus(size_t bytes, size_t pairs, uint32_t seed = 20261216);

/// `count` words of four kanji: the text's kanji words have two or three, so these hardly ever
/// occur in it. They pad a glossary past the text's vocabulary.
std::vector<std::string> rareWords(size_t count, uint32_t seed = 20261217);

/// The replacement of glossary entry `i`: 【, the number in full-width digits, 】 (none of which
/// occurs in the generated text).
std::string numberedReplacement(size_t i);

}  // namespace kawarin::bench
