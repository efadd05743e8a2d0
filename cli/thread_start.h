#pragma once

#include <new>
#include <system_error>
#include <utility>
#include <vector>

namespace kawarin::cli {

/// Starts one more thread running `work`, kept in `threads`. False where the system has no
/// thread (or no memory for one) to give: the caller then works with the threads it got.
template <class Thread, class Work>
bool startThread(std::vector<Thread>& threads, Work&& work)
{
    try {
        threads.emplace_back(std::forward<Work>(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kawarin::cli
