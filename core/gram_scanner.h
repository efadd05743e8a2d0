#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine_limits.h"

namespace kawarin {

/// Finds every occurrence of many byte strings in a text in one pass, at a cost that hardly
/// depends on how many strings there are.
///
/// Each string is indexed under one gram of its bytes: the whole string when it is shorter than
/// four bytes, else its rarest four bytes; in a large glossary, strings of eight bytes or more
/// get their rarest eight (four Japanese UTF-8 bytes hold little more than one character, and
/// with thousands of strings pass far too often). A string long enough is filed under the grams
/// at two or four neighbouring offsets, so that only every second or fourth text position need
/// be probed for it: one of them falls on one of its grams wherever it occurs. The scan hashes
/// the grams at the positions a class probes, tests a bit filter per class, and only for the
/// positions that pass looks the gram up and compares the strings filed under it. Positions are
/// independent of each other, so the processor works on many at once; an automaton would wait
/// for each step's table lookup.
class GramScanner {
public:
    /// The strings are not copied (a list of a million would be held twice): they must outlive
    /// the scanner.
    explicit GramScanner(std::vector<std::string_view> patterns);

    struct Hit {
        size_t at;         // where the gram lies: within the occurrence
        size_t start;      // where the occurrence starts
        uint32_t pattern;  // position in the constructor's list
    };

    /// Appends every occurrence whose gram lies in text[from, to), ordered by `at`. An
    /// occurrence may reach outside [from, to), never outside the text.
    void collect(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits) const;

    /// The same within a budget, which it spends: false, having stopped part way, when the
    /// occurrences outrun it.
    bool collect(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits, ScanBudget& budget) const;

    /// The longest string's length: an occurrence touching a place has its gram within that
    /// distance of it.
    size_t longest() const { return longest_; }

    /// The strings, as given.
    const std::vector<std::string_view>& patterns() const { return patterns_; }

    /// Whether scans use the processor's vector instructions where it has them (the default);
    /// tests switch it off to check the plain loop gives the same hits.
    static void useVectors(bool use);

    /// Whether those scans use 512-bit vectors where the processor has them (the default); tests
    /// switch it off to check the 256-bit loop too.
    static void useWideVectors(bool use);

    /// How the 256-bit loops read a filter too large for registers: by the processor's gather,
    /// by a load per position, or by whichever was faster when timed (the default).
    enum class FilterReads { Fastest, Gathers, Loads };
    static void readFilters(FilterReads how);

    /// Whether few short grams are tested first on byte hashes (512-bit) or on the halves of
    /// their bytes (256-bit), the default; tests switch it off to check the loops that test every
    /// filter.
    static void useByteHashes(bool use);

private:
    /// A string filed under a gram, with its first and last bytes at hand: strings of up to
    /// sixteen bytes compare in registers.
    struct Entry {
        uint64_t head;  // the string's first (up to) eight bytes
        uint64_t tail;  // its last eight, when it is longer
        uint32_t pattern;
        uint32_t offset;    // of the gram within the string
        uint32_t length;
        uint32_t last;      // nonzero on the last entry of a hash's run
    };
    /// An open-addressing slot: a gram hash and where the run of entries filed under it starts.
    /// Grams whose hashes collide share a run; the strings are compared whole anyway.
    struct Slot {
        uint32_t hash;
        uint32_t first;  // kEmpty when the slot is free
    };
    /// The strings indexed by grams of one length, probed at the positions that are multiples
    /// of the stride.
    struct Grams {
        uint32_t length = 0;
        uint32_t stride = 1;
        uint64_t mask = 0;
        uint32_t filterBits = 0;
        uint32_t tableBits = 0;
        std::vector<uint32_t> filter;
        std::vector<Slot> slots;
        std::vector<Entry> entries;
    };
    /// A position that passed a filter, waiting to be looked up.
    struct Candidate {
        size_t at;
        uint32_t hash;
        uint32_t grams;  // the class
        uint32_t first;  // the slot, then the first entry
    };
    /// Candidates are looked up in batches: the table reads of a batch are started together, so
    /// their cache misses overlap instead of following one another.
    struct Batch {
        static constexpr size_t kCapacity = 256;
        Candidate items[kCapacity];
        size_t size = 0;
        ScanBudget left;  // what the scan may still find
    };
    /// Positions of one class that passed the byte filter, waiting to be tested on the class's
    /// own filter sixteen at a time.
    struct Pending {
        static constexpr uint32_t kFull = 48;  // tested when this many wait: the branch seldom fails
        static constexpr size_t kFarthest = INT32_MAX - 64;  // from base: the grams are gathered
        alignas(64) uint32_t lanes[kFull + 64];  // position - base
        size_t base = 0;
        uint32_t size = 0;
    };
    static constexpr size_t kMaxClasses = 8;  // one per gram length at most
    /// (pattern, offset of its gram) for each gram length.
    using Keyed = std::vector<std::pair<uint32_t, uint32_t>>;

    /// How many strings are filed under each gram so far.
    class SharedGrams;

    void fileUnderGram(uint32_t id, bool useLong, std::vector<Keyed>& keyed, SharedGrams& shared) const;
    void buildClasses(const std::vector<Keyed>& keyed);
    bool widen(const Keyed& keyed, uint32_t length, uint32_t stride, Keyed& wide) const;
    void index(Grams& grams, const Keyed& keyed);
    template <size_t kClasses>
    bool scan(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits, ScanBudget& budget) const;
    template <size_t kClasses>
    size_t scanAvx2(std::string_view text, size_t from, size_t to, Batch& batch, std::vector<Hit>& hits) const;
    template <size_t kClasses>
    size_t scanAvx512(std::string_view text, size_t from, size_t to, Batch& batch, std::vector<Hit>& hits) const;
    template <size_t kClasses, bool kWideHashes>
    size_t scanBytes(std::string_view text, size_t from, size_t to, Batch& batch, std::vector<Hit>& hits) const;
    template <size_t kClasses>
    size_t scanNibbles(std::string_view text, size_t from, size_t to, Batch& batch, std::vector<Hit>& hits) const;
    template <size_t kClasses>
    size_t scanMixed(std::string_view text, size_t from, size_t to, Batch& batch, std::vector<Hit>& hits) const;
    template <size_t kClasses>
    bool queueOnFilters(Batch& batch, std::string_view text, std::vector<Hit>& hits, size_t at, uint64_t any,
                        const uint64_t (&passed)[kClasses]) const;
    template <size_t kClasses>
    size_t scanAvx2Strided(std::string_view text, size_t from, size_t to, Batch& batch, std::vector<Hit>& hits) const;
    template <size_t kClasses, size_t kLanes>
    bool queue(Batch& batch, std::string_view text, std::vector<Hit>& hits, size_t at, uint32_t any,
               const uint32_t (&passed)[kClasses], const uint32_t (&hashes)[kClasses][kLanes],
               const uint32_t* strideShifts) const;
    void buildByteFilter();
    void buildByteHashTables(size_t total);
    uint32_t halfByteClasses() const;
    void buildNibbleTables(uint32_t chosen);
    void spreadGroups(size_t count, uint32_t chosen, uint32_t (&groups)[kMaxClasses]) const;
    bool push(Batch& batch, std::string_view text, std::vector<Hit>& hits, const Candidate& candidate) const;
    bool confirmPending(Pending& pending, uint32_t c, Batch& batch, std::string_view text, std::vector<Hit>& hits) const;
    bool flushPending(Pending& pending, uint32_t c, Batch& batch, std::string_view text, std::vector<Hit>& hits) const;
    bool verify(Batch& batch, std::string_view text, std::vector<Hit>& hits) const;
    bool matches(const Entry& entry, std::string_view text, size_t start) const;

    std::string_view pattern(uint32_t id) const { return patterns_[id]; }

    std::vector<std::string_view> patterns_;
    std::vector<Grams> classes_;  // one per gram length in use, longest first
    size_t longest_ = 0;
    bool strided_ = false;      // some class probes fewer positions than all
    bool someInRegisters_ = false;  // filters of up to 128 grams are read from registers
    // Some class's filter is read from registers: the 512-bit loop pays (its gathers alone do not;
    // nor do they with no class tested on half-bytes, where the processor has such vectors).
    bool inRegisters_ = false;
    /// With few short grams, every class is tested sixty-four positions at a time on a hash of a
    /// byte per position: five such hashes, each looked up in a table of 128 bytes whose bits
    /// stand for groups of grams. A position passes a class when one of its groups is in all of
    /// the tables; only then is its whole gram hashed and tested on the class's own filter.
    static constexpr size_t kByteHashes = 6;  // at most
    /// Up to a thousand-odd grams take six hashes of eight bits, in tables of 256 bytes, and the
    /// largest class's positions that pass wait to be tested on its own filter sixteen at a time.
    bool byteFiltered_ = false;
    bool byteHashesWide_ = false;
    uint32_t byteLargest_ = 0;  // that class
    alignas(64) uint8_t byteTables_[kByteHashes][256] = {};
    /// Without those, a few short grams are first tested on the halves of their bytes, as
    /// indexes into tables of 16 bytes (held twice, for both halves of a 256-bit register) whose
    /// bits stand for 16 groups of grams, thirty-two positions at a time: a position passes a
    /// class when one of its groups is in every table of the gram's bytes.
    /// With other classes too, those few are tested so and the others hashed, in one loop.
    bool nibbleFiltered_ = false;  // every class
    uint32_t nibbleClasses_ = 0;   // a bit per class tested so
    alignas(32) uint8_t nibbleTables_[4][2][2][32] = {};  // [byte][low, high half][groups 0-7, 8-15]
    uint16_t classNibbleGroups_[kMaxClasses] = {};
    uint8_t classGroups_[4] = {};  // per class (grams of one to four bytes), the bits of its groups
};

}  // namespace kawarin
