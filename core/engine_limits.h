#pragma once

#include <cstddef>

namespace kawarin {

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
    /// Hits are collected, and a line scanned again, this much at a time, so that a line dense
    /// with occurrences never holds all of its hits at once.
    size_t slice = 64u << 10;
    /// How far apart the cuts of a long line's pieces are: a pair copies the piece it works on,
    /// not the whole line.
    size_t piece = 1u << 10;
    /// A dense line of pairs that make no occurrence is scanned and worked a segment at a time,
    /// cut at a place found within `segmentReach` bytes before the segment's end.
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
};

}  // namespace kawarin
