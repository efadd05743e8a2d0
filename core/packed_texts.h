#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kawarin {

/// A list of texts kept end to end in one buffer. A list of a million entries costs its bytes and
/// one offset each, where a vector of strings costs an allocation and 32 bytes each. Moving the
/// list keeps views into its texts valid (the buffer is a vector, never a short string).
class PackedTexts {
public:
    PackedTexts() = default;
    explicit PackedTexts(const std::vector<std::string>& texts);

    /// Room for `count` more texts of `bytes` bytes in all.
    void reserve(size_t count, size_t bytes);
    void push_back(std::string_view text);
    /// Keeps the first `count` texts (a longer count changes nothing).
    void truncate(size_t count);

    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    /// Every text's bytes together.
    size_t bytes() const { return bytes_.size(); }

    std::string_view operator[](size_t i) const { return view()[i]; }

    /// The texts, read without the list object: still valid after the list is moved.
    class View {
    public:
        View() = default;
        View(const char* bytes, const size_t* ends, size_t size) : bytes_(bytes), ends_(ends), size_(size) {}
        size_t size() const { return size_; }
        std::string_view operator[](size_t i) const
        {
            const size_t begin = i == 0 ? 0 : ends_[i - 1];
            return {bytes_ + begin, ends_[i] - begin};
        }

    private:
        const char* bytes_ = nullptr;
        const size_t* ends_ = nullptr;
        size_t size_ = 0;
    };
    View view() const { return {bytes_.data(), ends_.data(), ends_.size()}; }

private:
    std::vector<char> bytes_;
    std::vector<size_t> ends_;
};

}  // namespace kawarin
