#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kawarin::cli {

/// The language of every message: Japanese under a Japanese locale, English otherwise.
enum class Language { English, Japanese };

/// Picks the language the way gettext would: LC_ALL, then LC_MESSAGES, then LANG.
Language languageFromEnvironment();

/// Everything the program says to a user.
enum class Message {
    TryHelp,
    MissingLists,
    UnknownOption,
    MissingArgument,
    UnexpectedArgument,
    UnknownEncoding,
    BadJobs,
    InPlaceStandardInput,
    CannotOpen,
    CannotRead,
    CannotWrite,
    NotRegular,
    CannotCreateTemporary,
    CannotReplace,
    CannotBackUp,
    EntryUnexpressible,
    EntryUndecodable,
    InvalidUtf16,
    StatsHeader,
    StatsNeverMatched,
    Help,
};

/// The message's text with each "%s" replaced by the next argument.
std::string format(Language language, Message message, const std::vector<std::string_view>& arguments = {});

/// A system error's reason in the given language.
std::string reason(Language language, int errorNumber);

}  // namespace kawarin::cli
