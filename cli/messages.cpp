/*
 * Turns a message number and its arguments into the bytes the terminal is to receive, in English
 * or Japanese and in the locale's charset. The texts are held in UTF-8 in one table; format picks
 * the row and the language, converts the text with inCharset and then puts the arguments in the
 * places of "%s". A Voice, built once by voiceFromEnvironment after setlocale has run, carries the
 * two choices through every call. Conversion goes through a Converter kept for each thread, which
 * falls back to the program's own tables when iconv has no converter. The result of reason is
 * already in the locale's charset, so it is given to format as an argument that is not converted
 * again.
 */
#include "messages.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "unicode.h"

namespace kawarin::cli {
namespace {

// One row of the table: a message and its text in both languages, stored as UTF-8. The mask tells
// format which arguments to convert. With 1u << 2, as EntryUnexpressible has it, the mask is 4:
// for argument 2, 4 >> 2 & 1 is 1 and it is converted, for argument 0, 4 >> 0 & 1 is 0 and its
// bytes are copied as given. File names need a clear bit, since their bytes may be in no known
// encoding, and so do texts from reason.
struct Text {
    Message message;
    const char* english;
    const char* japanese;
    unsigned utf8Arguments = 0;  ///< bit i: argument i is UTF-8 text, converted like the message
};

// Every bit set, for messages whose arguments are numbers or entries already in UTF-8. Digits come
// out of the conversion unchanged, so such a row need not tell numbers from texts.
constexpr unsigned allUtf8 = ~0u;

// A "%s" carries no argument number, so both languages of a row must use the arguments in the same
// order and the same number; a translation that needs another word order has to be reworded until
// they agree. The utf8Arguments bits count these places from 0, so adding or moving a "%s" means
// checking the mask as well. Rows are found by their message, not their position, but the first
// row also serves as the fallback of textOf.
constexpr Text texts[] = {
    {Message::TryHelp, "Try 'kawarin-cli --help' for more information.",
     "詳しくは 'kawarin-cli --help' を実行してください。"},
    {Message::MissingLists, "both --search-list and --replace-list are required (or --pairs)",
     "--search-list と --replace-list の両方（または --pairs）を指定してください"},
    {Message::PairsAndLists, "--pairs cannot be given with --search-list or --replace-list",
     "--pairs と --search-list・--replace-list は同時に指定できません"},
    {Message::StandardInputTwice,
     "standard input (-) can be read only once: as one list, or as the text when no file is given",
     "標準入力（-）は 1 回しか読めません。1 つのリストか、ファイルを指定しないときの本文のどちらかにしてください"},
    {Message::RecursiveNeedsTarget, "--recursive needs --in-place, --diff or --check (a folder's files are not written to standard output)",
     "--recursive には --in-place、--diff、--check のいずれかが必要です（フォルダーのファイルを標準出力には書きません）"},
    {Message::UnknownOption, "unrecognized option '%s'", "不明なオプション '%s' です"},
    {Message::MissingArgument, "option '%s' requires an argument", "オプション '%s' には引数が必要です"},
    {Message::UnexpectedArgument, "option '%s' doesn't allow an argument", "オプション '%s' は引数を取りません"},
    {Message::UnknownEncoding, "unknown encoding '%s' (use auto, utf-8, cp932, euc-jp, utf-16 or bytes)",
     "不明な文字コード '%s' です（auto, utf-8, cp932, euc-jp, utf-16, bytes のいずれかを指定）"},
    {Message::UnknownListEncoding, "unknown list encoding '%s' (use auto, utf-8, cp932, euc-jp or utf-16)",
     "不明なリストの文字コード '%s' です（auto, utf-8, cp932, euc-jp, utf-16 のいずれかを指定）"},
    {Message::BadJobs, "invalid number of jobs '%s'", "ジョブ数 '%s' が正しくありません"},
    {Message::InPlaceStandardInput, "standard input cannot be edited in place", "標準入力は上書きできません"},
    {Message::CannotOpen, "%s: cannot open: %s", "%s: 開けません: %s"},
    {Message::CannotRead, "%s: read error: %s", "%s: 読み込めません: %s"},
    {Message::CannotWrite, "%s: write error: %s", "%s: 書き込めません: %s"},
    {Message::NotRegular, "%s: not a regular file; not edited in place",
     "%s: 通常のファイルではないため上書きしません"},
    {Message::CannotCreateTemporary, "%s: cannot create a temporary file in its folder: %s",
     "%s: 同じフォルダーに一時ファイルを作れません: %s"},
    {Message::CannotReplace, "%s: cannot replace the file: %s", "%s: ファイルを置き換えられません: %s"},
    {Message::CannotBackUp, "%s: cannot make the backup %s: %s", "%s: バックアップ %s を作れません: %s"},
    {Message::ChangedWhileEditing, "%s: changed while it was being edited; left as it is",
     "%s: 編集中に変更されました。そのままにします"},
    {Message::ReplacedDuringRun, "%s: replaced by a link or another file after its folder was read; left as it is",
     "%s: フォルダーを読んだ後でリンクか別のファイルに置き換えられました。そのままにします"},
    {Message::OwnerNotKept, "%s: warning: the file's owner and group could not be kept: %s",
     "%s: 警告: ファイルの所有者とグループを保てませんでした: %s"},
    {Message::ListOfThisRun, "%s: a list file of this run; left as it is",
     "%s: この実行のリストファイルです。そのままにします"},
    {Message::ListNotEdited, "%s: a list file of this run; not edited in place",
     "%s: この実行のリストファイルのため上書きしません"},
    {Message::BinaryNotEdited, "%s: looks like a binary file (it holds a NUL byte); not edited in place "
     "(-e bytes edits it as bytes)",
     "%s: バイナリファイルのようです（NUL バイトを含みます）。上書きしません（-e bytes でバイト列として編集します）"},
    {Message::EntryUnexpressible, "%s:%s: 「%s」 (U+%s) cannot be expressed in %s, the encoding of %s",
     "%s:%s: 「%s」 (U+%s) は %s（%s の文字コード）では表せません", 1u << 2},
    {Message::EntryUndecodable,
     "%s:%s: the entry has bytes that are not %s, the encoding both lists are read in; "
     "name another with -E, or keep both lists in one encoding",
     "%s:%s: 項目に %s（両方のリストの文字コード）として読めないバイトがあります。"
     "-E で別の文字コードを指定するか、両方のリストを同じ文字コードにしてください"},
    {Message::PairWithoutTab, "%s:%s: no TAB between the search text and its replacement",
     "%s:%s: 検索文字列と置換文字列の間にタブがありません"},
    {Message::InvalidUtf16, "%s: not valid UTF-16 (unpaired surrogate or odd length); left unchanged",
     "%s: 正しい UTF-16 ではありません（対のないサロゲートまたは奇数長）。変更しません"},
    {Message::CannotSpool, "%s: cannot keep the text in a temporary file in %s until all of it is checked: %s",
     "%s: 全体を確かめるまで本文を %s の一時ファイルに置けません: %s"},
    {Message::AmbiguousEncoding,
     "%s: cannot tell the encoding: the text reads as %s and the lists as %s, with different results; "
     "nothing was written. Name them with -e ENCODING (text) or -E ENCODING (lists)",
     "%s: 文字コードを判定できません。本文は %s、リストは %s と読めて、結果が異なります。"
     "何も書き出していません。-e 文字コード（本文）または -E 文字コード（リスト）で指定してください"},
    {Message::NotInEncoding, "%s: warning: byte offset %s is not %s; such bytes are left as they are",
     "%s: 警告: バイト位置 %s は %s ではありません。そのようなバイトはそのまま残します"},
    {Message::AmbiguousEncodingFrom,
     "%s: cannot tell the encoding from byte %s on: the text reads as %s and the lists as %s, with "
     "different results; only the lines before it were written. Name them with -e ENCODING (text) or "
     "-E ENCODING (lists)",
     "%s: %s バイト目からの文字コードを判定できません。本文は %s、リストは %s と読めて、結果が異なります。"
     "その前の行だけを書き出しました。-e 文字コード（本文）または -E 文字コード（リスト）で指定してください"},
    {Message::ReadAs, "%s: read as %s, lists as %s", "%s: 本文を %s、リストを %s として読みました"},
    {Message::ReadsBetterAs, "%s: warning: the text reads as %s, not as %s; worked as %s as asked",
     "%s: 警告: 本文は %s と読めて、%s とは読めません。指定どおり %s として処理します"},
    {Message::Summary, "files: %s changed, %s unchanged, %s skipped, %s failed (%s s)",
     "変更 %s、変更なし %s、スキップ %s、失敗 %s ファイル（%s 秒）"},
    {Message::IncludeMatchedNothing, "warning: --include %s matched no file (a GLOB with '/' is a path beneath "
     "the folder walked)",
     "警告: --include %s に合うファイルはありませんでした（/ を含むパターンはたどったフォルダーからのパスです）"},
    {Message::OutOfMemory, "%s: out of memory", "%s: メモリが足りません"},
    {Message::Failed, "%s: failed: %s", "%s: 失敗しました: %s"},
    {Message::ListTooLarge, "%s: list file too large (the limit is %s)", "%s: リストファイルが大きすぎます（上限は %s）"},
    {Message::WaitingForWriter, "%s: waiting for a program to write to this FIFO (Ctrl+C to stop)",
     "%s: この FIFO に書き込むプログラムを待っています（Ctrl+C で中止）"},
    {Message::ListNotUtf16, "%s:%s: not valid %s (unpaired surrogate or odd length)",
     "%s:%s: 正しい %s ではありません（対のないサロゲートまたは奇数長）"},
    {Message::StatsHeader, "replacements per pair (%s pairs):", "ペアごとの置換数（%s ペア）:"},
    {Message::StatsNeverMatched, "pairs that never matched: %s", "一度も一致しなかったペア: %s 個"},
    {Message::StatsFilesFailed, "pairs that never matched: not known (files failed: %s; the counts above leave them out)",
     "一度も一致しなかったペア: 不明（失敗した %s ファイルは上の置換数に含まれません）"},
    {Message::CannotUseTemporary, "%s: cannot keep a temporary file there: %s", "%s: 一時ファイルを置けません: %s"},
    {Message::JsonWithoutReport, "--json needs --check or --stats",
     "--json は --check または --stats と一緒に指定してください"},
    {Message::CheckPair, "pair %s: 「%s」 → 「%s」", "ペア %s: 「%s」 → 「%s」", allUtf8},
    {Message::CheckUnpairedSearch, "search list, from line %s:", "検索リスト %s 行目以降:", allUtf8},
    {Message::CheckUnpairedReplacement, "replacement list, from line %s:", "置換リスト %s 行目以降:", allUtf8},
    {Message::CheckSuggestion, "Suggestion: ", "対策: "},
    {Message::CheckSummary, "Findings: %s (%s pairs checked).", "指摘: %s 件（%s ペアを確認）。", allUtf8},
    {Message::CheckNothingFound, "Nothing found (%s pairs checked).", "指摘はありません（%s ペアを確認）。", allUtf8},
    {Message::CheckLinesHolding, "Lines of the texts that already hold 「%s」: %s.",
     "本文ですでに「%s」を含む行: %s 行。", allUtf8},
    {Message::CheckEmptySearch, "The search text is empty: the pair changes nothing.",
     "検索文字列が空です。このペアは何も置き換えません。"},
    {Message::CheckEmptySearchAdvice, "Fill in the search text, or remove the line from both lists.",
     "検索文字列を入れるか、両方のリストからこの行を削除してください。"},
    {Message::CheckSpacesSearch,
     "The search text begins or ends with a space: it matches only where the text has that space too.",
     "検索文字列の先頭か末尾に空白があります。本文の同じ位置にも空白があるところでしか一致しません。"},
    {Message::CheckSpacesReplacement,
     "The replacement begins or ends with a space: the space is inserted into the text too.",
     "置換文字列の先頭か末尾に空白があります。その空白も本文に挿入されます。"},
    {Message::CheckSpacesAdvice, "Remove the space if it is not meant.", "意図した空白でなければ削除してください。"},
    {Message::CheckUnchanging, "The replacement is the search text itself: the pair changes nothing.",
     "置換文字列が検索文字列と同じです。このペアは何も変えません。"},
    {Message::CheckUnchangingAdvice, "Remove the pair; it does not keep the text from later pairs either.",
     "このペアを削除してください。後のペアから本文を守ることもありません。"},
    {Message::CheckDuplicate,
     "Pair %s searches the same text first: this pair finds 「%s」 only where pair %s left it or a pair "
     "between them made it.",
     "ペア %s が同じ文字列を先に検索します。このペアが「%s」を見つけるのは、ペア %s が残した箇所か、"
     "間のペアが作った箇所だけです。", allUtf8},
    {Message::CheckDuplicateAdvice, "Keep one of the two pairs.", "2 つのペアのどちらか一方を削除してください。"},
    {Message::CheckContainedInEarlier,
     "The search text lies inside the search text of pair %s, 「%s」, which is replaced first: there pair %s "
     "decides, and this pair replaces the rest.",
     "検索文字列がペア %s の検索文字列「%s」に含まれ、そちらが先に置き換えられます。その箇所はペア %s の"
     "置換になり、このペアは残りを置き換えます。", allUtf8},
    {Message::CheckContainedInEarlierAdvice,
     "This is usually what is meant (longer texts first); put this pair before pair %s only if it should win.",
     "通常はこの順序（長い文字列が先）で正しいです。このペアを優先するときだけ、ペア %s より前に置いてください。",
     allUtf8},
    {Message::CheckContainsEarlier,
     "The search text holds the search text of pair %s, 「%s」, which is replaced first: where that happened, "
     "this pair finds nothing.",
     "検索文字列がペア %s の検索文字列「%s」を含み、そちらが先に置き換えられます。置き換えられた箇所では、"
     "このペアは一致しません。", allUtf8},
    {Message::CheckContainsEarlierAdvice, "Put this pair before pair %s (longer texts first).",
     "このペアをペア %s より前に置いてください（長い文字列を先に）。", allUtf8},
    {Message::CheckChain,
     "The replacement of pair %s, 「%s」, holds this search text: what pair %s inserts is replaced again here.",
     "ペア %s の置換文字列「%s」がこの検索文字列を含みます。ペア %s が挿入した文字列が、ここで再び"
     "置き換えられます。", allUtf8},
    {Message::CheckChainAdvice, "If what pair %s inserts should stay, put this pair before it.",
     "ペア %s が挿入した文字列を残すなら、このペアをそれより前に置いてください。", allUtf8},
    {Message::CheckCycle,
     "Pairs %s and this one form a cycle: this replacement makes again what pair %s replaced earlier, 「%s」; "
     "texts swapped this way end alike.",
     "ペア %s とこのペアが循環しています。この置換文字列は、ペア %s が先に置き換えた「%s」を再び作ります。"
     "このように入れ替えた文字列は同じになります。", allUtf8},
    {Message::CheckCycleAdvice,
     "To swap texts, go through a placeholder that occurs nowhere else, such as 〓: make pair %s 「%s」 → 「〓」, "
     "and add 「〓」 → 「%s」 after this pair.",
     "文字列を入れ替えるには、本文にない仮の文字列（〓など）を経由してください。ペア %s を「%s」 → 「〓」とし、"
     "このペアの後に「〓」 → 「%s」を加えます。", allUtf8},
    {Message::CheckBeginsWithSearch,
     "The replacement begins with the search text: a line stops after its first replacement, so only the "
     "first 「%s」 of a line is replaced, and text already spelled 「%s」 can become 「%s」.",
     "置換文字列が検索文字列で始まります。各行は最初の置換で止まるため、行の最初の「%s」だけが置き換えられ、"
     "すでに「%s」と書かれた箇所は「%s」になることがあります。", allUtf8},
    {Message::CheckBeginsWithSearchAdvice,
     "Go through a placeholder that occurs nowhere else, such as 〓: 「%s」 → 「〓」, then 「%s」 → 「〓」, then "
     "「〓」 → 「%s」; every occurrence is then replaced once.",
     "本文にない仮の文字列（〓など）を経由してください。「%s」 → 「〓」、「%s」 → 「〓」、「〓」 → 「%s」の"
     "順にすると、どの箇所も 1 回ずつ置き換えられます。", allUtf8},
    {Message::CheckHoldsSearchLater,
     "The replacement holds the search text after its start: after the first replacement the line is searched "
     "only behind the inserted text, and every 「%s」 there is replaced once, so text already spelled 「%s」 "
     "becomes 「%s」.",
     "置換文字列が先頭より後ろに検索文字列を含みます。最初の置換の後は挿入した文字列より後ろだけを検索し、"
     "そこにある「%s」をすべて 1 回ずつ置き換えるため、すでに「%s」と書かれた箇所は「%s」になります。", allUtf8},
    {Message::CheckHoldsSearchLaterAdvice,
     "If text already spelled 「%s」 should stay, put 「%s」 → 「〓」 before this pair and 「〓」 → 「%s」 after "
     "it, 〓 standing for a text that occurs nowhere else.",
     "すでに「%s」となっている箇所を残すなら、このペアの前に「%s」 → 「〓」、後に「〓」 → 「%s」を加えて"
     "ください（〓は本文にない仮の文字列）。", allUtf8},
    {Message::CheckNeverMatched, "The search text never matched in the texts given.",
     "指定した本文で一度も一致しませんでした。"},
    {Message::CheckNeverMatchedAdvice,
     "Check its spelling and whether an earlier pair replaced the text first, or remove the pair.",
     "綴りと、前のペアが先に置き換えていないかを確認するか、このペアを削除してください。"},
    {Message::CheckUnpaired, "Entries with no partner in the other list, ignored: %s; the first is 「%s」.",
     "もう一方のリストに対応する行がなく、無視される項目: %s 個。最初の項目は「%s」です。", allUtf8},
    {Message::CheckUnpairedAdvice, "Check that the two lists line up, then add the missing lines or remove these.",
     "2 つのリストの行がずれていないか確認し、足りない行を加えるか、これらを削除してください。"},
    {Message::Help,
     "Usage: kawarin-cli -s SEARCH_LIST -r REPLACE_LIST [OPTION]... [FILE]...\n"
     "  or:  kawarin-cli -p PAIRS [OPTION]... [FILE]...\n"
     "Replace, in every line of each FILE, the text of search line i by the text of\n"
     "replacement line i, pair after pair in list order, and write the result to\n"
     "standard output. With no FILE, or when FILE is -, read standard input.\n"
     "\n"
     "  -s, --search-list=FILE   the search texts, one per line\n"
     "  -r, --replace-list=FILE  the replacement texts, one per line (- : standard input,\n"
     "                           for one list at most)\n"
     "  -p, --pairs=FILE         the pairs in one file: search TAB replacement per line\n"
     "  -e, --encoding=NAME      encoding of the main texts: auto (default: each file\n"
     "                           is recognised on its own), utf-8 (utf8), cp932\n"
     "                           (shift_jis, sjis, windows-31j, ms932), euc-jp (eucjp,\n"
     "                           ujis, euc-jp-ms), utf-16 (utf-16le, utf-16be), or bytes\n"
     "                           (raw bytes, matches anywhere)\n"
     "  -E, --list-encoding=NAME encoding of both list files: auto (default) or one\n"
     "                           of the names above but bytes\n"
     "  -i, --in-place[=SUFFIX]  rewrite each FILE safely; with SUFFIX keep a backup\n"
     "                           copy named FILE followed by SUFFIX. The list files,\n"
     "                           binary files (unless -e bytes) and files that change\n"
     "                           meanwhile are left as they are; a file named twice is\n"
     "                           edited once\n"
     "  -R, --recursive          walk folders (sorted; needs -i, --diff or --check);\n"
     "                           hidden entries, .git/.hg/.svn, binary files and links\n"
     "                           are left out\n"
     "      --include=GLOB       work only walked files whose name or path matches GLOB\n"
     "                           (paths from the folder walked: 'docs/*')\n"
     "      --exclude=GLOB       leave out walked files and folders matching GLOB\n"
     "      --hidden             walk hidden entries and version-control folders too\n"
     "      --diff               print a unified diff of what would change, change nothing\n"
     "      --stats              print, on standard error, how many replacements each\n"
     "                           pair made and which pairs never matched\n"
     "      --check              report what the pairs will do (duplicates, chains,\n"
     "                           cycles, pairs that meet their own replacement, and\n"
     "                           with FILEs the pairs that never match) and change\n"
     "                           nothing, also with -i; without FILE no text is read\n"
     "      --json               write the --check report, or the --stats counts, as\n"
     "                           JSON (UTF-8)\n"
     "  -j, --jobs=N             work on N threads (default: the number of cores)\n"
     "  -q, --quiet              show no progress bar\n"
     "  -v, --verbose            tell, on standard error, how each file and the lists\n"
     "                           were read; with --stats, the engine's own counts too\n"
     "  -h, --help               display this help and exit\n"
     "  -V, --version            output version information and exit\n"
     "\n"
     "Texts are recognised by a byte order mark, or by weighing how Japanese and\n"
     "Western text reads in UTF-8, CP932 and EUC-JP. The two lists are read as one,\n"
     "in one encoding, and converted into each text's. Where readings are about as\n"
     "likely and give different results, the file is refused, exit 2, nothing written:\n"
     "settle it with -e (text) or -E (lists). A text that is not valid in its encoding\n"
     "gets a warning; such bytes, like every byte no replacement touched, are kept.\n"
     "A text whose first megabyte is ASCII is judged at its first other byte; from a\n"
     "pipe, the ASCII lines before it are written first unless a pair puts other\n"
     "bytes into them.\n"
     "\n"
     "Exit status: 0 on success, 1 on a usage error, 2 when a file could not be read,\n"
     "converted or written, 3 when --check found something.\n",
     "使い方: kawarin-cli -s 検索リスト -r 置換リスト [オプション]... [ファイル]...\n"
     "または: kawarin-cli -p ペアファイル [オプション]... [ファイル]...\n"
     "各ファイルのすべての行で、検索リストの i 行目の文字列を置換リストの i 行目の\n"
     "文字列に、リストの順にペアごとに置き換え、結果を標準出力に書きます。\n"
     "ファイルを指定しないとき、またはファイルが - のときは標準入力を読みます。\n"
     "\n"
     "  -s, --search-list=ファイル   検索文字列（1 行に 1 つ）\n"
     "  -r, --replace-list=ファイル  置換文字列（1 行に 1 つ。- は標準入力、リスト 1 つまで）\n"
     "  -p, --pairs=ファイル         ペアを 1 つのファイルで指定（1 行に 検索 タブ 置換）\n"
     "  -e, --encoding=名前          本文の文字コード: auto（既定: ファイルごとに判定）、\n"
     "                               utf-8（utf8）、cp932（shift_jis、sjis、windows-31j、\n"
     "                               ms932）、euc-jp（eucjp、ujis、euc-jp-ms）、utf-16\n"
     "                               （utf-16le、utf-16be）、bytes（バイト列として照合）\n"
     "  -E, --list-encoding=名前     両方のリストファイルの文字コード: auto（既定）または\n"
     "                               上の名前のいずれか（bytes を除く）\n"
     "  -i, --in-place[=接尾辞]      各ファイルを安全に上書きする。接尾辞を指定すると\n"
     "                               ファイル名に接尾辞を付けたバックアップを残す。\n"
     "                               リストファイル、バイナリ（-e bytes なしのとき）、\n"
     "                               処理中に変更されたファイルはそのまま残す。\n"
     "                               2 回指定したファイルは 1 回だけ編集する\n"
     "  -R, --recursive              フォルダーをたどる（名前順。-i、--diff、--check の\n"
     "                               いずれかが必要）。\n"
     "                               隠し項目、.git/.hg/.svn、バイナリ、リンクは除く\n"
     "      --include=パターン       名前かパスがパターンに合うファイルだけを処理する\n"     "                               （パスはたどるフォルダーから: 'docs/*'）\n"
     "      --exclude=パターン       名前かパスがパターンに合うファイル・フォルダーを除く\n"
     "      --hidden                 隠し項目とバージョン管理のフォルダーもたどる\n"
     "      --diff                   変更内容を unified diff で表示し、何も変更しない\n"
     "      --stats                  ペアごとの置換数と一度も一致しなかったペアを\n"
     "                               標準エラー出力に表示する\n"
     "      --check                  ペアが何をするか（重複、連鎖、循環、置換文字列が\n"
     "                               検索文字列を含むペア、ファイル指定時は一度も一致しない\n"
     "                               ペア）を報告し、-i があっても何も変更しない。\n"
     "                               ファイルを指定しないときは本文を読まない\n"
     "      --json                   --check の報告または --stats の置換数を JSON（UTF-8）で\n"
     "                               出力する\n"
     "  -j, --jobs=N                 N 個のスレッドで処理する（既定: コア数）\n"
     "  -q, --quiet                  進捗バーを表示しない\n"
     "  -v, --verbose                各ファイルとリストをどの文字コードで読んだかを標準\n"
     "                               エラー出力に表示する。--stats ではエンジンの内部の\n"
     "                               数も表示する\n"
     "  -h, --help                   このヘルプを表示して終了する\n"
     "  -V, --version                バージョン情報を表示して終了する\n"
     "\n"
     "本文の文字コードは BOM、または UTF-8・CP932・EUC-JP で読んだときの日本語・欧文\n"
     "らしさで判定します。2 つのリストは 1 つの文字コードで読み、本文の文字コードに\n"
     "変換します。同じくらいありうる読み方で結果が異なるときは、何も書かずに終了\n"
     "ステータス 2 で断ります。-e（本文）または -E（リスト）で指定してください。\n"
     "文字コードとして正しくないバイトは警告し、置換されなかったバイトと同じくそのまま残します。\n"
     "先頭 1 MiB が ASCII だけの本文は、ASCII 以外の最初のバイトで判定します。パイプから\n"
     "読むときは、ASCII の行に ASCII 以外を入れるペアがなければ、その前の行を先に書き出します。\n"
     "\n"
     "終了ステータス: 成功は 0、使い方の誤りは 1、ファイルを読めない・変換できない・\n"
     "書けないときは 2、--check で指摘があったときは 3。\n"},
};

// Finds the row by its message instead of using the enum's value as an index, so the order of the
// table need not follow the order of the enum. The reference stays valid for the whole program, as
// the table is constant.
const Text& textOf(Message message)
{
    // The first match wins, so a second row for the same message would have no effect.
    for (const Text& text : texts)
        if (text.message == message)
            return text;
    // A message without a row gets the first row, the hint to try --help, instead of a read past
    // the table. That text has no "%s", so format drops whatever arguments were given: a new
    // Message needs a row here to be shown at all.
    return texts[0];
}

// Japanese wordings for the error numbers that files and folders commonly give. They are UTF-8
// like the message table and go through inCharset in reason; a number not listed here is left to
// strerror.
const std::pair<int, const char*> japaneseReasons[] = {
    {ENOENT, "そのようなファイルやディレクトリはありません"},
    {EACCES, "許可がありません"},
    {EPERM, "操作は許可されていません"},
    {EISDIR, "ディレクトリです"},
    {ENOTDIR, "ディレクトリではありません"},
    {ENOSPC, "デバイスに空き領域がありません"},
    {EROFS, "読み込み専用のファイルシステムです"},
    {ELOOP, "シンボリックリンクの階層が多すぎます"},
    {EIO, "入出力エラーです"},
    {EXDEV, "別のファイルシステムをまたいでいます"},
    {ENAMETOOLONG, "ファイル名が長すぎます"},
};

// Maps the name nl_langinfo gives for the locale's charset to an encoding known here. The
// comparison is exact, letter case included. The result decides whether messages are converted at
// all: Utf8 means that inCharset hands them on as they are.
Encoding charsetOfCodeset(std::string_view codeset)
{
    // Both spellings of the name are accepted, since systems differ in how they write it.
    if (codeset == "EUC-JP" || codeset == "EUCJP")
        return Encoding::EucJp;
    if (codeset == "SHIFT_JIS" || codeset == "SJIS" || codeset == "CP932" || codeset == "WINDOWS-31J")
        return Encoding::Cp932;
    // Every other name ends here, not just UTF-8 itself. The plain C locale, whose charset is
    // ASCII, therefore gets UTF-8 bytes without conversion, and so Japanese text stays whole on a
    // terminal that shows UTF-8 although no locale is set.
    return Encoding::Utf8;
}

// The locale's own name for the charset, so that a message holds only characters the locale
// defines: its EUC-JP has no ①, which the lists' eucJP-ms has.
std::string codesetOf(Encoding charset)
{
    // Asks for the locale in force now, which may differ from the one the Voice was made under;
    // hence the comparison that follows.
    const char* locale = nl_langinfo(CODESET);
    // The locale's own name is used only while it stands for the charset asked for. A Voice made
    // for EUC-JP while the program runs in a UTF-8 locale gets the generic name "EUC-JP" instead.
    if (charsetOfCodeset(locale) == charset)
        return locale;
    // Only the two Japanese charsets are told apart here, because inCharset returns before this
    // call when the charset is UTF-8. Both names map back to the same encoding in
    // charsetOfCodeset, which the fallback in Converter::convert relies on.
    return charset == Encoding::EucJp ? "EUC-JP" : "CP932";
}

// Converts without iconv, one character at a time, so that a character the charset lacks costs
// just itself and not the rest of the message. It becomes a plain "?" here, not its code point as
// in Converter::convert.
std::string withOwnTables(std::string_view utf8, Encoding charset)
{
    std::string out;
    for (size_t pos = 0; pos < utf8.size();) {
        const size_t start = pos;
        // Called for its effect on pos alone: it moves pos behind the character, and start to pos
        // is then the piece to encode. The loop ends because pos moves forward each time.
        unicode::nextUtf8(utf8, pos);
        const auto one = encodeText(utf8.substr(start, pos - start), charset);
        out += one ? *one : "?";
    }
    return out;
}

/// UTF-8 into a locale's charset through the C library's own conversion, kept open per thread:
/// --stats converts a line per pair.
class Converter {
public:
    // Runs when the thread ends, as the one Converter of each thread is a thread_local in
    // inCharset. No handle is shared between threads, which matters because an iconv handle keeps
    // conversion state between calls.
    ~Converter() { close(); }

    /// A character the charset lacks is written as its code point, "<U+1F363>", so that the
    /// reader learns what is not shown; bytes that are not UTF-8 become '?'.
    std::string convert(std::string_view utf8, const std::string& codeset)
    {
        // The handle is reopened only when the name changes, so a run in one locale opens it once
        // per thread. The old handle must be closed before the new one takes its place, or it
        // would be lost while still open. The name is stored even when iconv_open fails, so the
        // failure is remembered and later messages go straight to the fallback without trying
        // again.
        if (codeset != codeset_) {
            close();
            codeset_ = codeset;
            handle_ = ::iconv_open(codeset.c_str(), "UTF-8");
        }
        if (handle_ == invalid)  // no converter installed: the lists' own tables
            return withOwnTables(utf8, charsetOfCodeset(codeset));
        std::string out;
        // Alternates between a run that iconv can convert and a single character that it cannot.
        // For "a🍣b" into EUC-JP, 6 bytes in UTF-8, the first call converts "a" and returns 1;
        // nextUtf8 reads U+1F363 and moves pos to 5; the second call converts "b" and returns 6,
        // which ends the loop with "a<U+1F363>b".
        for (size_t pos = 0; pos < utf8.size();) {
            pos = convertedUpTo(utf8, pos, out);
            // Still short of the end means that iconv stopped at pos: at a character the charset
            // lacks, at bytes that are not UTF-8, or at a sequence cut off by the end of the text.
            // The valid flag tells the first case from the other two. This step must move pos on,
            // or the next call would stop at the same place again.
            if (pos < utf8.size()) {
                bool valid = false;
                const char32_t cp = unicode::nextUtf8(utf8, pos, &valid);
                out += valid ? shownAs(cp) : "?";
            }
        }
        return out;
    }

private:
    /// Converts from `pos` onto `out` up to the end or the first character the charset lacks.
    size_t convertedUpTo(std::string_view utf8, size_t pos, std::string& out)
    {
        // from and left live outside the loop because iconv advances them: each round goes on
        // where the last one stopped, and left tells at the end how much was not converted.
        char* from = const_cast<char*>(utf8.data() + pos);  // iconv's signature; it only reads
        size_t left = utf8.size() - pos;
        char buffer[1024];
        // One round fills the buffer at most once, so the text may be of any length. An output of
        // 3000 bytes made of two-byte characters leaves in rounds of 1024, 1024 and 952 bytes.
        for (;;) {
            char* to = buffer;
            size_t room = sizeof buffer;
            // The failure value is -1 cast to size_t. Any other value counts as done, also one
            // above zero, which is the number of characters converted in a way that cannot be
            // reversed.
            const bool done = ::iconv(handle_, &from, &left, &to, &room) != static_cast<size_t>(-1);
            // errno has a meaning only after a failure, hence the test of done first. E2BIG says
            // that the buffer was full, not that the input was bad, so the loop goes round again;
            // any other error is left for convert to deal with.
            const bool full = !done && errno == E2BIG;
            // With all input taken, a call without input writes out what the converter may still
            // hold back, such as the sequence that returns to the initial shift state. It has to
            // come before the append below, which picks up these bytes too.
            if (done)
                ::iconv(handle_, nullptr, nullptr, &to, &room);
            // Appended in every round, also after an error: to points behind the last byte
            // written, and the characters before the one that stopped iconv are already in the
            // buffer.
            out.append(buffer, to);
            // When the round ends for good, the handle goes back to its initial state. It serves
            // the rest of this text and later messages too, and a state left over from a stop in
            // the middle would otherwise carry into them.
            if (!full) {
                ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);
                // left counts the bytes not yet taken, so this is the position of the first of
                // them, or the size of the text when none are left.
                return utf8.size() - left;
            }
        }
    }

    // Writes at least four hexadecimal digits: U+00E9 gives "<U+00E9>" and U+1F363 gives
    // "<U+1F363>". All of it is ASCII, so it can be appended to text that is already converted.
    static std::string shownAs(char32_t cp)
    {
        // Room enough for any 32-bit value: "<U+", at most eight digits, ">" and the closing NUL
        // make 13 bytes.
        char text[16];
        std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(cp));
        return text;
    }

    // May be called when nothing is open, as happens on the first conversion and after a failed
    // iconv_open. Setting the handle back to invalid keeps the destructor from closing it a second
    // time.
    void close()
    {
        if (handle_ != invalid)
            ::iconv_close(handle_);
        handle_ = invalid;
    }

    // The value iconv_open returns on failure, used here also for "not opened yet". The cast from
    // a number to a pointer type is not a constant expression, so this cannot be constexpr.
    static inline const iconv_t invalid = reinterpret_cast<iconv_t>(-1);
    // The name handle_ was last opened for, or was tried for without success.
    std::string codeset_;
    iconv_t handle_ = invalid;
};

}  // namespace

// Chooses the language from the environment and not from the locale that setlocale accepted, so a
// Japanese setting gives Japanese messages even where that locale is not installed.
Language languageFromEnvironment()
{
    // The order in which POSIX lets these variables override one another. The first that is set
    // and not empty decides alone: with LC_ALL=C and LANG=ja_JP.UTF-8 the messages are English. An
    // empty variable counts as unset and the next one is asked.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return std::string_view(value).starts_with("ja") ? Language::Japanese : Language::English;
    }
    return Language::English;
}

// Call after setlocale, as main does: until then the program is in the C locale, and nl_langinfo
// would report ASCII whatever the user's settings are, so that messages went out as UTF-8 on an
// EUC-JP terminal.
Voice voiceFromEnvironment()
{
    return {languageFromEnvironment(), charsetOfCodeset(nl_langinfo(CODESET))};
}

// The one way from the UTF-8 texts held here to the user's charset. The input must still be UTF-8:
// text that is already converted would be read as broken UTF-8 the second time and come out as
// question marks.
std::string inCharset(std::string_view utf8, const Voice& voice)
{
    // Nothing is checked on this path: bytes that are not UTF-8 pass through as they are, whereas
    // the conversion below replaces them.
    if (voice.charset == Encoding::Utf8)
        return std::string(utf8);
    thread_local Converter converter;
    return converter.convert(utf8, codesetOf(voice.charset));
}

// Fills the arguments in from left to right. A "%s" beyond the last argument stays in the text as
// it is, and surplus arguments are ignored, so a wrong count shows in the message but does no harm
// to memory, unlike with printf. Nothing but "%s" is special; a lone "%" is copied.
std::string format(const Voice& voice, Message message, const std::vector<std::string_view>& arguments)
{
    const Text& text = textOf(message);
    // English texts are converted too, as some of them hold characters such as 「」 and 〓.
    // Converting before the arguments go in is what lets each argument be converted or left alone
    // by its own bit.
    const std::string pattern = inCharset(voice.language == Language::Japanese ? text.japanese : text.english, voice);
    std::string out;
    size_t index = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Searching the converted bytes finds no false match: in EUC-JP the bytes of a Japanese
        // character are all above ASCII, and in CP932 a second byte starts at 0x40, above the 0x25
        // of "%". Inserted arguments go to out and not into the pattern, so a file name that holds
        // "%s" is not filled in itself.
        if (pattern.compare(i, 2, "%s") == 0 && index < arguments.size()) {
            const bool utf8 = text.utf8Arguments >> index & 1;
            out += utf8 ? inCharset(arguments[index], voice) : std::string(arguments[index]);
            ++index;
            // Skips the "s"; the loop's own step skips the "%".
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The text for an errno value, ready for output. Give it to format only where the argument's
// utf8Arguments bit is clear, as in CannotOpen, since it is in the locale's charset already.
std::string reason(const Voice& voice, int errorNumber)
{
    if (voice.language == Language::Japanese)
        for (const auto& [number, text] : japaneseReasons)
            if (number == errorNumber)
                return inCharset(text, voice);
    // Reached for English and for numbers without a Japanese wording. strerror answers in the
    // locale's own language and charset, so its text does not go through inCharset.
    return std::strerror(errorNumber);
}

}  // namespace kawarin::cli
