#pragma once

#include <string_view>

namespace kawarin::japanese {

/// The kanji of real Japanese prose in UTF-8, the most frequent first (those seen twice or more).
extern const std::string_view kanjiByFrequency;

/// The 2,500 commonest kanji of newspapers in UTF-8, the most frequent first: everyday words
/// that technical prose seldom uses.
extern const std::string_view kanjiByNewspaperFrequency;

}  // namespace kawarin::japanese
