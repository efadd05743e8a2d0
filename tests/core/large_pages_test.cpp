#include "large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using kawarin::preferLargePages;

namespace {

bool hugePagesOnOffer()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;  // the sanitizers bring their own heap
#else
    std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string text((std::istreambuf_iterator<char>(setting)), {});
    return text.find("[never]") == std::string::npos && !text.empty();
#endif
}

// Kilobytes of huge pages in the mapping that holds `at`, from /proc/self/smaps.
long hugeKilobytesAround(const void* at)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto address = reinterpret_cast<uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find(' ') > line.find('-'))
            inside = from <= address && address < to;
        long kilobytes = 0;
        if (inside && std::sscanf(line.c_str(), "AnonHugePages: %ld kB", &kilobytes) == 1)
            return kilobytes;
    }
    return -1;
}

}  // namespace

// In a process of its own, started afresh, so that the heap is as main() finds it.
TEST(LargePages, BlocksOfTheRunComeInHugePages)
{
    if (!hugePagesOnOffer())
        GTEST_SKIP() << "no transparent huge pages here";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            preferLargePages();
            std::vector<char> lists(100'000, 'a');   // small blocks before and after do not spoil it
            std::vector<char> buffer(1 << 20, 'b');  // filled: every page of it is touched
            std::vector<char> more(3000, 'c');
            const long huge = hugeKilobytesAround(buffer.data());
            std::fprintf(stderr, "%ld kB in huge pages\n", huge);
            std::exit(huge >= 2048 && lists[0] + more[0] == 'a' + 'c' ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
