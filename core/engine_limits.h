#pragma once

#include <algorithm>
#include <cstddef>

namespace kawarin {

/// How much one scan may still find: hits, and the bytes they cover counted once per hit (what
/// comparing them costs). A scan that runs out gives up.
struct ScanBudget {
    size_t hits;
    size_t covered;
};

/// The sizes that decide how the engine works a text, all in one place. The defaults were
/// measured with the engine benchmark (the row each one shows is named beside it); the tests
/// and the fuzzer shrink them to a few bytes so that every strategy is reached on short lines.
/// A value of 0 counts as 1, and `longLine` as at least `block`.
struct Limits {
    /// A text of short lines is scanned a block of whole lines at a time (64 KiB: the hits of a
    /// block stay in the cache until its lines are worked).
    size_t block = 64u << 10;
    /// A longer line is a block of its own, scanned whole once, and worked in pieces or segments
    /// where it can be ("one_line_10MB_1000_pairs", "cp932_line_10MB_10000_chained_pairs").
    size_t longLine = 256u << 10;
    /// A long line keeps a hit per occurrence up to the larger of these; with more it is worked
    /// without them ("a_16MB_a_b_b_c", "ab_10MB_dense_glossary"; 16 MB of a with a->b, b->c took 1.4 GB before it).
    size_t hitCap = 4u << 20;
    size_t bytesPerHit = 8;
    /// A block or line may find this many hits per byte, or one per `textsPerHit` distinct search
    /// texts when that is more, and four times as many bytes inside them (comparing them costs
    /// that); past that it is worked pair after pair, each pair searching the whole line, at about
    /// the cost of the plain rule.
    /// Texts nested in one another make a hit per text at nearly every byte
    /// ("prefix_chain_a1000_to_a1_on_20KB": 515 MB and 6.4 s before).
    size_t hitsPerByte = 4;
    size_t textsPerHit = 256;
    /// Hits are collected, and a line scanned again, this much at a time, so that a line dense
    /// with occurrences never holds all of its hits at once.
    size_t slice = 64u << 10;
    /// How far apart the cuts of a long line's pieces are: a pair copies the piece it works on,
    /// not the whole line.
    size_t piece = 1u << 10;
    /// A long line of pairs that make no occurrence is scanned and worked a segment at a time,
    /// cut at a place found within `segmentReach` bytes before the segment's end; so is where a
    /// reader may end a part of a line longer than its chunks.
    size_t segment = 1u << 20;
    size_t segmentReach = 4096;
    /// How many CP932 lead-range bytes a character check reads back before it reads the text
    /// from a known character start instead.
    size_t sjisReadBack = 64;
    /// Overlapping occurrences up to this many are weighed against each other directly; a longer
    /// run keeps those replaced by place.
    size_t smallCluster = 32;
    /// Edits closer than this are kept as one for the scan's bookkeeping.
    size_t joinedGap = 64;
    /// What checking one pair costs a line worked pair after pair, in bytes scanned. Once its
    /// queue and its scans again have cost more than checking every pair left (and counting the
    /// line's bytes), the line goes through those pairs in list order, each checked against the
    /// bytes it holds ("one_byte_pairs_100000_on_100_lines").
    size_t checkedPair = 1;

    /// What a scan of `bytes` of text with `texts` distinct search texts may find.
    ScanBudget scanBudget(size_t bytes, size_t texts) const
    {
        const size_t hits = (bytes + 1) * std::max(hitsPerByte, texts / textsPerHit);
        return {hits, 4 * hits};
    }
};

}  // namespace kawarin
