#pragma once

namespace kawarin {

/// Makes the C library's heap hand out memory in 2 MiB pages where the system allows it. Call it
/// first thing in main(), before any thread starts. Does nothing where the heap cannot be arranged.
void preferLargePages();

}  // namespace kawarin
