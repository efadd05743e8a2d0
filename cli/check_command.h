#pragma once

#include "messages.h"
#include "options.h"
#include "pair_lists.h"

namespace kawarin::cli {

/// --check: works the texts given without writing anything, then reports on standard output
/// what the lists will do. Returns the exit status: 3 when something was found, 0 when not,
/// 2 when a text could not be worked.
int runCheck(const Options& options, const Voice& voice, PairLists lists);

}  // namespace kawarin::cli
