#pragma once

#include <string>
#include <vector>

#include "file_error.h"
#include "file_place.h"

namespace kawarin::cli {

/// Which entries of a folder are worked: globs on the name and on the path, and whether hidden
/// entries and version-control folders are walked too.
struct WalkRules {
    std::vector<std::string> include;  ///< none: every file
    std::vector<std::string> exclude;
    bool hidden = false;
};

/// A file to work: its path, and whether a folder walk found it (so it is skipped if binary).
/// A walked file is found again from its walk's top folder, held open, by `relative`, and is
/// worked only while it is still the file the walk saw (`identity`).
struct FoundFile {
    std::string path;
    bool walked = false;
    std::shared_ptr<const Descriptor> top;
    std::string topPath;
    std::string relative;
    FileIdentity identity;
};

/// The files named by `operands`, folders walked in sorted order when `recursive`. A walk
/// takes regular files only: symbolic links met on the way (to folders or files) are not
/// followed, and each folder is entered by descriptor, so an edit never leaves the tree. A
/// folder that cannot be read is added to `failures`; the walk goes on. Globs match the name,
/// the path beneath the folder walked and the path as printed; an include glob that matched
/// no walked file is added to `warnings`.
std::vector<FoundFile> findFiles(const std::vector<std::string>& operands, bool recursive, const WalkRules& rules,
                                 std::vector<FileError>& failures, std::vector<FileError>* warnings = nullptr);

/// True when the first 8 KiB of `bytes` hold a NUL byte and no UTF-16 byte order mark starts them.
bool looksBinary(std::string_view bytes);

/// Where a found file is now: beneath its walk's top folder, or as named.
FilePlace placeOf(const FoundFile& file);

}  // namespace kawarin::cli
