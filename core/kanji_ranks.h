#pragma once

#include <string_view>

namespace kawarin::japanese {

/// The kanji of real Japanese prose in UTF-8, the most frequent first (those seen twice or more).
extern const std::string_view kanjiByFrequency;

}  // namespace kawarin::japanese
