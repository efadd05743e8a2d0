#pragma once

#include <string>

namespace kawarin::cli {

/// Copies the extended attributes of the open file `from` onto the open file `to`, POSIX ACLs
/// among them (they are kept as the attribute system.posix_acl_access). Attributes the file
/// system or the user's rights do not allow to set (security.*, trusted.* for others than
/// root) are left out; an ACL that cannot be copied throws FileError naming `name`.
void copyExtendedAttributes(int from, int to, const std::string& name);

}  // namespace kawarin::cli
