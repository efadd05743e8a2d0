#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

#include <span>
#include <string>
#include <string_view>

#include "removed_on_signal.h"

namespace kawarin::cli {

/// The real path of the file `name` refers to, symbolic links followed. Throws FileError.
std::string resolveTarget(const std::string& name);

/// Throws FileError unless `path` is a regular file; `name` is what messages call it.
void requireRegularFile(const std::string& path, const std::string& name);

/// A new version of a regular file, written to a temporary file in the same folder; it
/// replaces the original by rename only on commit, so an interrupted run leaves the file
/// wholly old or wholly new. Where the file system allows, the temporary file has no name
/// until the commit, so that nothing is left whatever ends the program; elsewhere it is
/// removed without a commit and when an ending signal comes. Its name fits beside a name of
/// any allowed length.
class InPlaceRewrite {
public:
    /// `target` is the resolved path, `name` what messages call it, `original` its status.
    /// With `preferUnnamed` false the temporary file has a name from the start.
    InPlaceRewrite(std::string target, std::string name, const struct stat& original, bool preferUnnamed = true);
    ~InPlaceRewrite();
    InPlaceRewrite(const InPlaceRewrite&) = delete;
    InPlaceRewrite& operator=(const InPlaceRewrite&) = delete;

    void write(std::string_view bytes);
    void write(std::span<const iovec> pieces);

    /// Gives the new file the original's mode (and owner where allowed), flushes it to disk,
    /// keeps the original as target + `backupSuffix` when that is not empty, and renames
    /// the new file over the original. Throws FileError.
    void commit(const std::string& backupSuffix);

private:
    void openUnnamed();
    void openNamed();
    void giveName();
    void keepBackup(const std::string& backup) const;
    std::string stageCopy(RemovedOnSignal& removal) const;

    std::string target_;
    std::string name_;
    struct stat original_;
    std::string folder_;
    std::string temporary_;  // empty while the file has no name
    RemovedOnSignal removal_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace kawarin::cli
