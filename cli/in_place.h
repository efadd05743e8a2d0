#pragma once

#include <sys/stat.h>
#include <sys/uio.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "file_error.h"
#include "file_place.h"
#include "removed_on_signal.h"

namespace kawarin::cli {

/// A new version of a regular file, written to a temporary file in the same folder; it
/// replaces the original by rename only on commit, so an interrupted run leaves the file
/// wholly old or wholly new. Where the file system allows, the temporary file has no name
/// until the commit, so that nothing is left whatever ends the program; elsewhere it is
/// removed without a commit and when an ending signal comes. Its name fits beside a name of
/// any allowed length. Everything is done relative to the folder's descriptor, and the commit
/// is refused when the original changed after it was opened, so that a swapped name or another
/// writer's text is never overwritten.
/// Who hears what a commit could not keep but did not stop for, and where a test may act
/// during the commit.
struct CommitHooks {
    std::function<void(const FileError&)> warn;
    std::function<void()> beforeCheck;   ///< the new text written; the original not yet checked
    std::function<void()> beforeRename;  ///< the original checked; the new text not yet in place
};

class InPlaceRewrite {
public:

    /// `place` is where the original is, `name` what messages call it, `originalFd` the
    /// original as it was opened for reading and `original` its status then. With
    /// `preferUnnamed` false the temporary file has a name from the start.
    InPlaceRewrite(FilePlace place, std::string name, int originalFd, const struct stat& original,
                   bool preferUnnamed = true);
    ~InPlaceRewrite();
    InPlaceRewrite(const InPlaceRewrite&) = delete;
    InPlaceRewrite& operator=(const InPlaceRewrite&) = delete;

    void write(std::string_view bytes);
    void write(std::span<const iovec> pieces);

    /// Gives the new file the original's mode and owner (where allowed; `hooks.warn` hears what
    /// was not), flushes it to disk, checks that the original is still what was read, keeps it
    /// as its name + `backupSuffix` when that is not empty, and renames the new file over it.
    /// Throws FileError.
    void commit(const std::string& backupSuffix, const CommitHooks& hooks = {});

private:
    int folder() const { return place_.folder->get(); }
    void refuseUnreplaceableFolder() const;
    void openUnnamed();
    void openNamed();
    void giveName();
    void keepOwner(const std::function<void(const FileError&)>& warn) const;
    void requireOriginalUnchanged() const;
    std::string holdOriginal(RemovedOnSignal& removal) const;
    void releaseOriginal(const std::string& held);
    void keepBackup(const std::string& backup) const;
    std::string stageCopy(RemovedOnSignal& removal) const;
    std::string createFresh(const std::function<int(const char*)>& create, RemovedOnSignal& removal) const;

    FilePlace place_;
    std::string name_;
    int originalFd_;
    struct stat original_;
    std::string temporary_;  // its name in the folder; empty while the file has no name
    RemovedOnSignal removal_;
    int fd_ = -1;
    bool committed_ = false;
};

}  // namespace kawarin::cli
