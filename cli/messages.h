#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "encoding.h"

namespace kawarin::cli {

/// The language of every message: Japanese under a Japanese locale, English otherwise.
enum class Language { English, Japanese };

/// Picks the language the way gettext would: LC_ALL, then LC_MESSAGES, then LANG.
Language languageFromEnvironment();

/// How the user reads what the program says: the language, and the character set of the
/// locale (UTF-8, EUC-JP or CP932) that every message is written in.
struct Voice {
    Language language = Language::English;
    Encoding charset = Encoding::Utf8;
};

/// The voice of the environment; the charset is the locale's (call setlocale first).
Voice voiceFromEnvironment();

/// UTF-8 text in the voice's charset, as the locale's own conversion writes it; a character
/// it cannot express is written as its code point, "<U+2460>".
std::string inCharset(std::string_view utf8, const Voice& voice);

/// Everything the program says to a user.
enum class Message {
    TryHelp,
    MissingLists,
    PairsAndLists,
    StandardInputTwice,
    RecursiveNeedsTarget,
    UnknownOption,
    MissingArgument,
    UnexpectedArgument,
    UnknownEncoding,
    UnknownListEncoding,
    BadJobs,
    InPlaceStandardInput,
    CannotOpen,
    CannotRead,
    CannotWrite,
    NotRegular,
    CannotCreateTemporary,
    CannotReplace,
    CannotBackUp,
    ChangedWhileEditing,
    ReplacedDuringRun,
    OwnerNotKept,
    ListOfThisRun,
    ListNotEdited,
    BinaryNotEdited,
    EntryUnexpressible,
    EntryUndecodable,
    PairWithoutTab,
    InvalidUtf16,
    CannotSpool,
    AmbiguousEncoding,
    AmbiguousEncodingFrom,
    ReadAs,
    NotInEncoding,
    ReadsBetterAs,
    Summary,
    IncludeMatchedNothing,
    OutOfMemory,
    Failed,
    ListTooLarge,
    WaitingForWriter,
    ListNotUtf16,
    StatsHeader,
    StatsNeverMatched,
    StatsFilesFailed,
    CannotUseTemporary,
    JsonWithoutReport,
    CheckPair,
    CheckUnpairedSearch,
    CheckUnpairedReplacement,
    CheckSuggestion,
    CheckSummary,
    CheckNothingFound,
    CheckLinesHolding,
    CheckEmptySearch,
    CheckEmptySearchAdvice,
    CheckSpacesSearch,
    CheckSpacesReplacement,
    CheckSpacesAdvice,
    CheckUnchanging,
    CheckUnchangingAdvice,
    CheckDuplicate,
    CheckDuplicateAdvice,
    CheckContainedInEarlier,
    CheckContainedInEarlierAdvice,
    CheckContainsEarlier,
    CheckContainsEarlierAdvice,
    CheckChain,
    CheckChainAdvice,
    CheckCycle,
    CheckCycleAdvice,
    CheckBeginsWithSearch,
    CheckBeginsWithSearchAdvice,
    CheckHoldsSearchLater,
    CheckHoldsSearchLaterAdvice,
    CheckNeverMatched,
    CheckNeverMatchedAdvice,
    CheckUnpaired,
    CheckUnpairedAdvice,
    Help,
};

/// The message's text in the voice's language and charset, with each "%s" replaced by the
/// next argument. Arguments are written as they are (file names keep their bytes), except
/// those the message holds as UTF-8 text, such as a list entry's character.
std::string format(const Voice& voice, Message message, const std::vector<std::string_view>& arguments = {});

/// A system error's reason in the voice's language and charset.
std::string reason(const Voice& voice, int errorNumber);

}  // namespace kawarin::cli
