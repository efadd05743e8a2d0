#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kawarin {

/// Tells which of many byte strings may occur in a text, in one pass: a DFA (Aho-Corasick, with
/// byte classes) over the strings' first bytes. Long lists are cut to a prefix length that keeps
/// the table within a memory budget, so a hit means "may occur, verify": a string that occurs is
/// never missed, a string reported may not occur in full.
class AhoCorasick {
public:
    static constexpr uint32_t kNone = UINT32_MAX;

    /// Pattern ids are the positions in `patterns`; empty patterns are never reported.
    explicit AhoCorasick(const std::vector<std::string_view>& patterns, size_t tableBudget = 24u << 20);

    /// The position of the last byte of the first hit in text[from, end), scanning from the
    /// start state at `from`, or npos.
    size_t findFirstHit(std::string_view text, size_t from) const;

    /// Calls onHitState(state) for every byte of text[from, to) at which a hit ends.
    template <class OnHit>
    void forEachHit(std::string_view text, size_t from, size_t to, OnHit&& onHitState) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        uint32_t v = 0;
        for (size_t i = from; i < to; ++i) {
            v = delta_[(v & kRowMask) + classOf_[bytes[i]]];
            if (v & kHitFlag)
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

    size_t stateCount() const { return outputBegin_.empty() ? 0 : outputBegin_.size() - 1; }
    /// The prefix length the patterns were cut to.
    size_t depth() const { return depth_; }

private:
    static constexpr uint32_t kHitFlag = 0x80000000u;
    static constexpr uint32_t kRowMask = 0x7FFFFFFFu;

    uint32_t stateOf(uint32_t v) const { return (v & kRowMask) / stride_; }
    void build(const std::vector<std::string_view>& patterns);

    uint8_t classOf_[256] = {};
    uint32_t stride_ = 1;
    size_t depth_ = 0;
    std::vector<uint32_t> delta_;        // row offset of the next state, with kHitFlag
    std::vector<uint32_t> dictLink_;     // nearest suffix state with patterns of its own
    std::vector<uint32_t> outputBegin_;  // patterns of state s: outputs_[outputBegin_[s] .. [s + 1])
    std::vector<uint32_t> outputs_;
};

}  // namespace kawarin
