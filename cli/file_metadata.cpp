/*
 * Carries extended attributes from one open file to another, working on descriptors so that no
 * path is looked up again. The names are fetched as one block, then each value is read and set in
 * turn. A failed copy is passed over, except for the access ACL, where it throws.
 */
#include "file_metadata.h"

#include <sys/xattr.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "file_error.h"

namespace kawarin::cli {
namespace {

// The attribute names of the open file `from`, NUL-separated; empty where the file system keeps none.
std::vector<char> attributeNames(int from)
{
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size <= 0)
            return {};
        std::vector<char> names(static_cast<size_t>(size));
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        // The list may also have shrunk since its size was asked, so the block is cut to what was
        // really returned.
        if (got >= 0) {
            names.resize(static_cast<size_t>(got));
            return names;
        }
        if (errno != ERANGE)  // ERANGE: the list grew in between
            return {};
    }
}

bool copyAttribute(int from, int to, const char* attribute)
{
    const ssize_t size = ::fgetxattr(from, attribute, nullptr, 0);
    if (size < 0)
        return false;
    std::vector<char> value(static_cast<size_t>(size));
    const ssize_t got = ::fgetxattr(from, attribute, value.data(), value.size());
    // A value that grew between the two reads no longer fits and counts as not copied; there is no
    // retry here.
    return got >= 0 && ::fsetxattr(to, attribute, value.data(), static_cast<size_t>(got), 0) == 0;
}

}  // namespace

void copyExtendedAttributes(int from, int to, const std::string& name)
{
    const std::vector<char> names = attributeNames(from);
    for (size_t at = 0; at < names.size();) {
        const char* attribute = names.data() + at;
        const std::string_view attributeName = attribute;
        // The extra one steps over the NUL: for "user.a" and "user.b" the offset goes 0, 7, 14,
        // and 14 ends the loop.
        at += attributeName.size() + 1;
        if (!copyAttribute(from, to, attribute) && attributeName == "system.posix_acl_access")
            throwSystemError(Message::CannotReplace, name);
    }
}

}  // namespace kawarin::cli
