/*
 * Appends each text's bytes to one shared buffer and records its end offset, which is also where
 * the next text begins.
 */
#include "packed_texts.h"

namespace kawarin {

PackedTexts::PackedTexts(const std::vector<std::string>& texts)
{
    size_t total = 0;
    for (const std::string& text : texts)
        total += text.size();
    reserve(texts.size(), total);
    for (const std::string& text : texts)
        push_back(text);
}

void PackedTexts::reserve(size_t count, size_t bytes)
{
    ends_.reserve(ends_.size() + count);
    bytes_.reserve(bytes_.size() + bytes);
}

void PackedTexts::push_back(std::string_view text)
{
    // `text` must not view this list's own buffer, which may reallocate here.
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    ends_.push_back(bytes_.size());
}

void PackedTexts::truncate(size_t count)
{
    if (count >= ends_.size())
        return;
    ends_.resize(count);
    // Ends 2, 5, 9 cut to two texts leave 5 bytes; with none kept, ends_ has no back() to read.
    bytes_.resize(count == 0 ? 0 : ends_.back());
}

}  // namespace kawarin
