#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kawarin {

/// Finds every occurrence of many byte strings in a text in one pass, at a cost that hardly
/// depends on how many strings there are.
///
/// Each string is indexed under one gram of up to four of its bytes, the rarest it has (and the
/// least shared with other strings). The scan hashes the gram at every text position, tests a
/// bit filter that fits in cache, and only for the rare positions that pass looks the gram up
/// and compares the strings filed under it. Positions are independent of each other, so the
/// processor works on many at once; an automaton would wait for each step's table lookup.
class GramScanner {
public:
    explicit GramScanner(const std::vector<std::string_view>& patterns);

    struct Hit {
        size_t at;         // where the gram lies: within the occurrence
        size_t start;      // where the occurrence starts
        uint32_t pattern;  // position in the constructor's list
    };

    /// Appends every occurrence whose gram lies in text[from, to), ordered by `at`. An
    /// occurrence may reach outside [from, to), never outside the text.
    void collect(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits) const;

    /// The longest string's length: an occurrence touching a place has its gram within that
    /// distance of it.
    size_t longest() const { return longest_; }

private:
    /// A string filed under a gram, with its first bytes at hand so that most compare in a register.
    struct Entry {
        uint64_t head;      // the string's first (up to) eight bytes
        uint64_t headMask;  // which bytes of `head` belong to it
        uint32_t pattern;
        uint32_t offset;    // of the gram within the string
        uint32_t length;
        uint32_t last;      // nonzero on the last entry of a gram's run
    };
    /// An open-addressing slot: a gram and where its run of entries starts.
    struct Slot {
        uint32_t key;
        uint32_t first;  // kEmpty when the slot is free
    };
    /// The strings indexed by grams of one length.
    struct Grams {
        uint32_t length = 0;
        uint32_t mask = 0;
        uint32_t filterBits = 0;
        uint32_t tableBits = 0;
        std::vector<uint64_t> filter;
        std::vector<Slot> slots;
        std::vector<Entry> entries;
    };

    void index(Grams& grams, const std::vector<std::pair<uint32_t, uint32_t>>& keyed);
    template <size_t kClasses>
    void scan(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits) const;
    void verify(const Grams& grams, std::string_view text, size_t at, uint32_t gram, std::vector<Hit>& hits) const;
    bool matches(const Entry& entry, std::string_view text, size_t start) const;

    std::string_view pattern(uint32_t id) const
    {
        return std::string_view(bytes_).substr(begin_[id], begin_[id + 1] - begin_[id]);
    }

    std::string bytes_;           // every pattern, one after another
    std::vector<size_t> begin_;   // pattern id -> its start in bytes_
    std::vector<Grams> classes_;  // one per gram length in use
    size_t longest_ = 0;
};

}  // namespace kawarin
