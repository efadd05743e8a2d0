#pragma once

#include <cstddef>

namespace kawarin {

inline constexpr size_t kHugePage = size_t{2} << 20;

/// Makes the C library's heap hand out memory in 2 MiB pages where the system allows it. Call it
/// first thing in main(), before any thread starts. Does nothing where the heap cannot be arranged.
void preferLargePages();

/// Asks for 2 MiB pages for the whole ones inside [data, data + size), for a large block the
/// heap does not hold.
void adviseHugePages(void* data, size_t size);

}  // namespace kawarin
