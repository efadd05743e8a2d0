#include "large_pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace kawarin {

namespace {

constexpr uintptr_t hugePage = kHugePage;
constexpr int reserve = 64 << 20;

uintptr_t roundDown(uintptr_t at) { return at & ~(hugePage - 1); }
uintptr_t roundUp(uintptr_t at) { return roundDown(at + hugePage - 1); }

}  // namespace

// A page fault is slow on the machines this runs on (~15 us), so fresh memory is touched at only
// ~0.3 GB/s in 4 KiB pages; a 2 MiB page costs one fault. Both programs keep their large blocks
// (buffers, the engine's tables, the lists and texts) for long, and nearly all are small enough
// to come from one heap: the heap grows once by a large reserve, and the reserve is marked for
// huge pages.
void preferLargePages()
{
    if (mallopt(M_ARENA_MAX, 1) != 1                     // worker threads use the marked heap too
        || mallopt(M_MMAP_THRESHOLD, 32 << 20) != 1      // the largest the heap may serve
        || mallopt(M_TRIM_THRESHOLD, reserve * 2) != 1   // freed memory stays: it is already there
        || mallopt(M_TOP_PAD, reserve) != 1)
        return;
    // volatile: the compiler may drop a malloc whose block is only freed.
    void* volatile grown = std::malloc(hugePage);
    if (!grown)
        return;
    const auto start = reinterpret_cast<uintptr_t>(grown);
    std::free(grown);
    // Growing wrote a header right past the block, so the huge pages start after it. A block
    // that fills the space below them, never touched but for its header, keeps the blocks to
    // come from starting there, in small pages.
    const auto begin = roundUp(start + hugePage + 64);
    void* volatile filler = std::malloc(begin - start - 64);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    if (filler && end > begin)
        adviseHugePages(reinterpret_cast<void*>(begin), end - begin);
}

void adviseHugePages(void* data, size_t size)
{
    const auto begin = roundUp(reinterpret_cast<uintptr_t>(data));
    const auto end = roundDown(reinterpret_cast<uintptr_t>(data) + size);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace kawarin
