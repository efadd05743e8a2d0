#pragma once

#include <string>

namespace kawarin::cli {

/// The folder temporary files go in: $TMPDIR when set and not empty, else /tmp.
std::string temporaryFolder();

/// A new file in `folder`, open for reading and writing, that no other program can open: made
/// without a name where the file system allows it, else named only until it is open (an
/// ending signal in that moment removes it too). -1, with errno set, when none can be made.
int openUnnamedFile(const std::string& folder);

}  // namespace kawarin::cli
