#pragma once

#include <sys/uio.h>

#include <span>
#include <string>

namespace kawarin::cli {

/// Writes all `pieces` to `fd` in order, as few system calls as the system allows (IOV_MAX
/// pieces each), retrying short writes and interruptions. Throws FileError naming `name`.
void writeAllPieces(int fd, std::span<const iovec> pieces, const std::string& name);

}  // namespace kawarin::cli
