#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kawarin {

/// Memory limits of the multi-pattern scan; the defaults suit every use, tests shrink them.
struct ScanLimits {
    size_t denseEntries = 1u << 20;  // DFA row entries for the shallow states
    size_t states = 4u << 20;        // beyond it, patterns are cut to a shorter prefix
};

/// Tells which of many byte strings may occur in a text, in one pass (Aho-Corasick).
///
/// The shallow states, where a scan spends most of its time, form a DFA with a full row per
/// state over byte classes; the deep states, of which a long list has many, keep only their
/// children and a failure link. That keeps the table small enough to stay in cache. Very long
/// lists are cut to a prefix length that keeps memory within a budget, so a hit means "may
/// occur, verify": a string that occurs is never missed, a string reported may not occur in full.
class AhoCorasick {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    /// Pattern ids are the positions in `patterns`; empty patterns are never reported.
    explicit AhoCorasick(const std::vector<std::string_view>& patterns, ScanLimits limits = {});

    /// The position of the last byte of the first hit in text[from, end), scanning from the
    /// start state at `from`, or npos.
    size_t findFirstHit(std::string_view text, size_t from) const;

    struct Hit {
        size_t end;      // position of the hit's last byte
        uint32_t state;
    };

    /// Appends every hit whose last byte lies in text[from, to), in order. The scan state at
    /// `from` is rebuilt from the bytes before it, and four stretches are scanned at once, so
    /// that the table lookups of one stretch overlap the others' instead of waiting in line.
    void collectHits(std::string_view text, size_t from, size_t to, std::vector<Hit>& hits,
                     std::vector<Hit> (&scratch)[3]) const;

    /// Calls onHitState(state) for every byte of text[from, to) at which a hit ends.
    template <class OnHit>
    void forEachHit(std::string_view text, size_t from, size_t to, OnHit&& onHitState) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        uint32_t v = 0;
        for (size_t i = from; i < to; ++i) {
            v = step(v, bytes[i]);
            if (v & kHit)
                onHitState(stateOf(v));
        }
    }

    /// Walks a hit state's patterns: its own, then those of its suffix states. `visit(state)`
    /// returns false to stop the walk (the caller has walked that state before).
    template <class Visit, class OnPattern>
    void forEachPattern(uint32_t state, Visit&& visit, OnPattern&& onPattern) const
    {
        for (uint32_t s = state; s != kNone && visit(s); s = dictLink_[s])
            for (uint32_t k = outputBegin_[s]; k < outputBegin_[s + 1]; ++k)
                onPattern(outputs_[k]);
    }

    size_t stateCount() const { return dictLink_.size(); }
    /// The prefix length the patterns were cut to.
    size_t depth() const { return depth_; }

private:
    // A state value: a dense state's row offset, or kSparse with a deep state's number; kHit
    // when a pattern ends there.
    static constexpr uint32_t kHit = 0x80000000u;
    static constexpr uint32_t kSparse = 0x40000000u;
    static constexpr uint32_t kValue = 0x3FFFFFFFu;

    struct Deep {
        uint32_t childBegin;  // children in childByte_/childValue_[childBegin .. childEnd)
        uint32_t childEnd;
        uint32_t fail;        // state value of the failure link
    };

    uint32_t step(uint32_t v, unsigned char byte) const
    {
        if (!(v & kSparse))
            return dense_[(v & kValue) + classOf_[byte]];
        return deepStep(v & kValue, byte);
    }
    uint32_t deepStep(uint32_t deep, unsigned char byte) const;
    uint32_t stateOf(uint32_t v) const
    {
        return (v & kSparse) ? denseStates_ + (v & kValue) : (v & kValue) / stride_;
    }

    struct Builder;
    void build(Builder& trie, size_t denseEntries);

    uint8_t classOf_[256] = {};
    uint32_t stride_ = 1;
    uint32_t denseStates_ = 0;
    size_t depth_ = 0;
    std::vector<uint32_t> dense_;  // denseStates_ rows of stride_ state values
    std::vector<Deep> deep_;
    std::vector<uint8_t> childByte_;
    std::vector<uint32_t> childValue_;
    std::vector<uint32_t> dictLink_;     // nearest suffix state with patterns of its own
    std::vector<uint32_t> outputBegin_;  // patterns of state s: outputs_[outputBegin_[s] .. [s + 1])
    std::vector<uint32_t> outputs_;
};

}  // namespace kawarin
