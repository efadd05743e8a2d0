#pragma once

namespace kawarin::detail {

/// Whether reading eight table words by the processor's gather is faster than
/// reading them one by one. It is on most processors; on some (AMD's cores
/// before Zen 4, or Intel's with the microcode that closed a gather data leak)
/// the gather costs two to four times more. Timed once, on first call; false
/// without AVX2.
bool gathersBeatLoads();

} // namespace kawarin::detail
