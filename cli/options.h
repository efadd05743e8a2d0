#pragma once

#include <optional>
#include <string>
#include <vector>

#include "messages.h"

namespace kawarin::cli {

/// How the main texts are read: recognised per file, or one encoding for all.
enum class TextEncoding { Auto, Utf8, Cp932, EucJp, Utf16, Utf16Le, Utf16Be, Bytes };

/// The command line, as the user gave it; nothing has been opened yet.
struct Options {
    std::string searchList;
    std::string replaceList;
    std::string pairsFile;  ///< -p: search TAB replacement per line, instead of the two lists
    std::vector<std::string> files;  ///< empty: standard input
    TextEncoding encoding = TextEncoding::Auto;
    TextEncoding listEncoding = TextEncoding::Auto;  ///< never Bytes
    bool inPlace = false;
    std::string backupSuffix;  ///< empty: no backup
    bool diff = false;
    bool recursive = false;             ///< -R: folders among the files are walked
    std::vector<std::string> include;   ///< globs a walked file must match (any of them)
    std::vector<std::string> exclude;   ///< globs of walked entries to leave out
    bool hidden = false;                ///< walk hidden entries and version-control folders too
    bool stats = false;
    bool check = false;  ///< report what the lists will do; write nothing
    bool json = false;   ///< --check report and --stats counts as JSON
    bool quiet = false;
    bool verbose = false;  ///< -v: how each text was read, and the engine's own counts
    unsigned jobs = 0;  ///< 0: one per core
    bool help = false;
    bool version = false;
};

/// A mistake on the command line: which message, and the text it is about.
struct UsageError {
    Message message;
    std::string argument;
};

/// Options parsed from argv, or the first usage error. Reads nothing but its arguments.
struct ParsedOptions {
    Options options;
    std::optional<UsageError> error;
};

ParsedOptions parseOptions(int argc, char* const argv[]);

/// The encoding an --encoding name or alias stands for (case does not matter).
std::optional<TextEncoding> encodingFromName(std::string name);

}  // namespace kawarin::cli
