// How kawarin-cli settles the encodings of short texts and lists: every run either gives the
// exact result or is refused before anything is written, never a wrong result with status 0.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_runner.h"
#include "encoding.h"

using namespace kawarin;
using namespace kawarin::test;

namespace {

// Every refusal is matched on this fragment alone, since the rest of the message varies with the
// file and the encodings it was read in. Both ShortRealTexts tests need it next to status 2, so a
// run that fails for another reason does not pass as a refusal.
const std::string refusal = "cannot tell the encoding";

// Makes the bytes of the input files and of the expected outputs alike, from UTF-8 literals; the
// byte order mark goes in front only when asked for. Text that the encoding cannot hold fails the
// test, yet the helper still returns, with the mark or nothing.
std::string in(std::string_view utf8, Encoding encoding, bool bom = false)
{
    const auto bytes = encodeText(utf8, encoding);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value, which a function that
    // returns a string cannot do. value_or below keeps the failed case from reading an empty
    // result.
    EXPECT_TRUE(bytes) << utf8;
    return (bom ? std::string(byteOrderMark(encoding)) : std::string()) + bytes.value_or("");
}

// One row of the data file, its columns in this order. All four are held as UTF-8 and encoded per
// run by in().
struct RealLine {
    std::string text, search, replacement, expected;
};

// Lines of Debian's manpages-ja (Japanese manual pages), each with a pair taken from it and
// the line as Python's str.replace makes it (the pair's replacement never holds its search).
std::vector<RealLine> realLines()
{
    // A file that does not open gives no rows and no error here; the count checked after the loop
    // turns that into a failure.
    std::ifstream file(std::string(KAWARIN_CLI_DATA) + "/real_lines.tsv");
    std::vector<RealLine> lines;
    for (std::string row; std::getline(file, row);) {
        // Columns are split at tabs, so none of the four can hold one. A row with too few columns
        // leaves the later strings empty.
        std::istringstream fields(row);
        RealLine line;
        std::getline(fields, line.text, '\t');
        std::getline(fields, line.search, '\t');
        std::getline(fields, line.replacement, '\t');
        std::getline(fields, line.expected, '\t');
        lines.push_back(line);
    }
    // Guards the test that loops over these lines: with no rows it would run nothing and pass.
    EXPECT_GE(lines.size(), 10u);
    return lines;
}

// An encoding the text is written in, with or without a byte order mark; the name is there for the
// trace of a failed run.
struct Form {
    const char* name;
    Encoding encoding;
    bool bom;
};

// Each line is run eight times: four forms of the text, each with lists in the text's own encoding
// and in UTF-8. For the UTF-8 form the two are the same run. No encoding is named to the program,
// so it has to find both by itself.
TEST(ShortRealTexts, EveryRunIsExactOrRefusedBeforeWriting)
{
    const Form forms[] = {{"CP932", Encoding::Cp932, false}, {"EUC-JP", Encoding::EucJp, false},
                          {"UTF-8", Encoding::Utf8, false}, {"UTF-16LE", Encoding::Utf16Le, true}};
    TempFolder folder;
    for (const RealLine& line : realLines())
        for (const Form& text : forms)
            for (const bool listsInUtf8 : {false, true}) {
                // Both lists share one encoding in a run; a search list in one and a replacement
                // list in another is not tried here.
                const Encoding lists = listsInUtf8 ? Encoding::Utf8 : text.encoding;
                SCOPED_TRACE(line.text + " / " + text.name + (listsInUtf8 ? ", lists UTF-8" : ", lists native"));
                writeFile(folder / "t", in(line.text + "\n", text.encoding, text.bom));
                // The lists carry a mark only when they are in the text's own marked encoding,
                // which is UTF-16LE here; UTF-8 lists go without one.
                writeFile(folder / "s", in(line.search + "\n", lists, text.bom && !listsInUtf8));
                writeFile(folder / "r", in(line.replacement + "\n", lists, text.bom && !listsInUtf8));
                // LANG=C keeps the messages in English, which the search for the refusal text
                // relies on.
                const CliResult result = runCli({{"-s", "s", "-r", "r", "t"}, "", {"LANG=C"}, folder.path()});
                if (result.status == 0) {
                    // Success is held to the exact bytes: the result must be in the text's
                    // encoding, whatever the lists were in, and keep its byte order mark.
                    EXPECT_EQ(result.out, in(line.expected + "\n", text.encoding, text.bom));
                } else {
                    EXPECT_EQ(result.status, 2);
                    EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
                    // Refused means nothing at all on standard output, so a partly written result
                    // fails even with the right status and message.
                    EXPECT_EQ(result.out, "");
                }
            }
}

// One-word texts whose bytes make characters in two encodings, and one-line Western UTF-8
// texts, each with a one-pair list in the text's encoding and in UTF-8 (Western: UTF-8 only).
// The word is found in its own reading only: the lists' match decides.
TEST(ShortRealTexts, OneWordAndWesternLinesAreReadRight)
{
    struct Text {
        const char* utf8;
        Encoding encoding;
        const char* search;
        const char* replacement;
        const char* expected;
        bool mayRefuse = false;  ///< readings too close to call: refused is right, a wrong result never
    };
    // The trap in numbers: 鉄道 in EUC-JP is C5 B4 C6 BB, and C5 B4 and C6 BB are also two
    // well-formed UTF-8 characters, U+0174 and U+01BB. The bytes alone do not settle it, but the
    // search text occurs in one of the two readings only. The two entries that end in true may be
    // refused.
    const Text texts[] = {
        {"鉄道", Encoding::EucJp, "鉄道", "鉄路", "鉄路"},  // also UTF-8 "Ŵƻ"
        {"閾値", Encoding::Cp932, "閾値", "しきい値", "しきい値", true},  // also UTF-8 "臒l"
        {"車軸", Encoding::Cp932, "車軸", "軸", "軸", true},  // also EUC-JP "ﾔｲ"
        {"念頭", Encoding::EucJp, "念頭", "ケベック", "ケベック"},
        {"丹念", Encoding::EucJp, "丹念", "ロケ", "ロケ"},
        {"八幡", Encoding::EucJp, "八幡", "朝顔", "朝顔"},
        {"片道", Encoding::EucJp, "片道", "水稲", "水稲"},
        {"七", Encoding::Cp932, "七", "直撃", "直撃"},
        {"Copyright-Bedingungen. Es wird KEINE HAFTUNG übernommen.", Encoding::Utf8, "HAFTUNG", "悪夢",
         "Copyright-Bedingungen. Es wird KEINE 悪夢 übernommen."},
        {"pas mis en mémoire tampon plus d'un paquet.", Encoding::Utf8, "pas", "実用的",
         "実用的 mis en mémoire tampon plus d'un paquet."},
        {"disque entier non partitionné.", Encoding::Utf8, "entier", "水蒸気", "disque 水蒸気 non partitionné."},
        {"344\t228\tE4\tä\tLATEINISCHER KLEINBUCHSTABE A MIT TREMA", Encoding::Utf8, "KLEINBUCHSTABE", "白米",
         "344\t228\tE4\tä\tLATEINISCHER 白米 A MIT TREMA"},  // a row of a character table
        {"nach dem Zeichen »@«", Encoding::Utf8, "Zeichen", "文字", "nach dem 文字 »@«"},
        {"Der Abschnitt »Miscellaneous« © 2022", Encoding::Utf8, "Abschnitt", "節", "Der 節 »Miscellaneous« © 2022"},
    };
    TempFolder folder;
    for (const Text& text : texts)
        for (const bool listsInUtf8 : {false, true}) {
            // For the Western texts the native encoding is UTF-8 already, so their two runs are
            // the same.
            const Encoding lists = listsInUtf8 ? Encoding::Utf8 : text.encoding;
            SCOPED_TRACE(std::string(text.utf8) + (listsInUtf8 ? ", lists UTF-8" : ", lists native"));
            writeFile(folder / "t", in(std::string(text.utf8) + "\n", text.encoding));
            writeFile(folder / "s", in(std::string(text.search) + "\n", lists));
            writeFile(folder / "r", in(std::string(text.replacement) + "\n", lists));
            const CliResult result = runCli({{"-s", "s", "-r", "r", "t"}, "", {"LANG=C"}, folder.path()});
            // A refusal is let through only for texts marked for it, and then the checks for
            // success are skipped. A marked text that ends with status 0 goes on to them and must
            // be exact like the others.
            if (text.mayRefuse && result.status == 2) {
                EXPECT_NE(result.err.find(refusal), std::string::npos) << result.err;
                EXPECT_EQ(result.out, "");
                continue;
            }
            EXPECT_EQ(result.status, 0) << result.err;
            EXPECT_EQ(result.out, in(std::string(text.expected) + "\n", text.encoding));
        }
}

// One run of the program: the files are written under their names into an empty folder, and args
// follow a leading -q. Text is kept as raw bytes, so one case can mix encodings.
struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;  ///< what standard error must hold ("" : nothing)
};

std::string eucJp(std::string_view utf8) { return in(utf8, Encoding::EucJp); }
std::string cp932(std::string_view utf8) { return in(utf8, Encoding::Cp932); }

// Status 0 goes with exact output, with a warning or without; 2 with a refused text or list; 1
// with an option value that is not known. Status 2 does not always mean empty output: the file
// "bad" is refused, but "t" after it is still worked and gives "b".
TEST(EncodingChoice, CasesUsersMet)
{
    // The \\n inside is a backslash and an n, as in a message catalogue; the line break is the
    // last character.
    const std::string msgstr = "msgstr \"使用法: %s [OPTION]...\\n\"\n";
    // The loop below stops at the first length above 1,048,576. A line has 17 bytes, so 61,681
    // lines make 1,048,577: ASCII fills the whole first megabyte and the first EUC-JP byte comes
    // after it.
    std::string lateEucJp;  // more than the first megabyte judged, all ASCII
    while (lateEucJp.size() <= (size_t{1} << 20))
        lateEucJp += "plain ascii line\n";
    // One line past the first megabyte, whose end cuts a character in two.
    const auto longLine = [](const std::string& head, const std::string& character) {
        // The head shifts the characters so that one of them lies across the megabyte's end. The
        // number of characters depends on their byte length, so the expected output can be built
        // with the same function only because あ and い are equally long in each encoding.
        std::string line = head;
        while (line.size() <= (size_t{1} << 20) + 16)
            line += character;
        return line + "\n";
    };
    // With one byte in front, the two-byte CP932 characters start at odd offsets, so one takes up
    // bytes 1,048,575 and 1,048,576 and is cut in half. With two bytes in front, a three-byte
    // UTF-8 character starts at 1,048,574 and has its last byte past the end. Another head length
    // could put the cut between characters and test nothing.
    const std::string cutCp932 = longLine("a", cp932("あ")), cutUtf8 = longLine("aa", "あ");
    // Offsets in the warnings count bytes from 0: "田中さん the fox" and its break take 12 + 8 + 1 =
    // 21, so the stray E4 is at 21. ソ is 83 5C in CP932; read as UTF-8, the 83 stays and the 5C is
    // replaced like the real backslash, hence 83 and two slashes. The literal of the bad UTF-16
    // file is split after \xFE because the a would otherwise join the hex escape, and its length
    // is given because it holds zero bytes.
    const Case cases[] = {
        {"a line cut inside a CP932 character by the first megabyte's end",
         {{"s", cp932("あ\n")}, {"r", cp932("い\n")}, {"t", cutCp932}},
         {"-s", "s", "-r", "r", "t"}, 0, longLine("a", cp932("い")), ""},
        {"a line cut inside a UTF-8 character by the first megabyte's end",
         {{"s", "あ\n"}, {"r", "い\n"}, {"t", cutUtf8}},
         {"-s", "s", "-r", "r", "t"}, 0, longLine("aa", "い"), ""},
        {"a one-kanji EUC-JP list whose partner also reads as CP932",
         {{"s", eucJp("間違\n")}, {"r", eucJp("違間\n")}, {"t", eucJp("＜間違＞\n")}},
         {"-e", "euc-jp", "-s", "s", "-r", "r", "t"}, 0, eucJp("＜違間＞\n"), ""},
        {"an EUC-JP kanji that is also valid UTF-8",
         {{"s", eucJp("表\n")}, {"r", eucJp("表示\n")}, {"t", eucJp("一覧表\n")}},
         {"-s", "s", "-r", "r", "t"}, 0, eucJp("一覧表示\n"), ""},
        {"a one-kanji CP932 list that also reads as EUC-JP",
         {{"s", cp932("実\n")}, {"r", cp932("★\n")}, {"t", cp932("実行\n")}},
         {"-s", "s", "-r", "r", "t"}, 0, cp932("★行\n"), ""},
        {"a short EUC-JP text with UTF-8 lists",
         {{"s", "OPTION\n"}, {"r", "オプション\n"}, {"t", eucJp(msgstr)}},
         {"-s", "s", "-r", "r", "t"}, 0, eucJp("msgstr \"使用法: %s [オプション]...\\n\"\n"), ""},
        {"half-width katakana that read as EUC-JP kanji just as well, found by the lists in CP932 only",
         {{"s", "ｶﾀ\n"}, {"r", "！\n"}, {"t", cp932("ｶﾀｶﾅ\n")}},
         {"-s", "s", "-r", "r", "t"}, 0, cp932("！ｶﾅ\n"), ""},
        {"the same bytes, where an ASCII search text is found in both readings",
         {{"s", "x\n"}, {"r", "！\n"}, {"t", cp932("ｶﾀｶﾅx\n")}},
         {"-s", "s", "-r", "r", "t"}, 2, "",
         "kawarin-cli: t: cannot tell the encoding: the text reads as EUC-JP/CP932 and the lists as UTF-8, "
         "with different results; nothing was written. Name them with -e ENCODING (text) or -E ENCODING (lists)\n"},
        {"the same, settled with -e",
         {{"s", "ｶﾀ\n"}, {"r", "！\n"}, {"t", cp932("ｶﾀｶﾅ\n")}},
         {"-e", "cp932", "-s", "s", "-r", "r", "t"}, 0, cp932("！ｶﾅ\n"), ""},
        // As asked, ソ's second byte is a backslash: the warning is what tells the user.
        {"-e utf-8 on a CP932 text",
         {{"s", "\\\n"}, {"r", "/\n"}, {"t", cp932("ソ\\\n")}},
         {"-e", "utf-8", "-s", "s", "-r", "r", "t"}, 0, "\x83//\n",
         "kawarin-cli: t: warning: byte offset 0 is not UTF-8; such bytes are left as they are\n"},
        {"-e utf-16 on a UTF-8 text",
         {{"s", "x\n"}, {"r", "y\n"}, {"t", "abc\n"}},
         {"-e", "utf-16", "-s", "s", "-r", "r", "t"}, 0, "abc\n",
         "kawarin-cli: t: warning: the text reads as UTF-8, not as UTF-16LE; worked as UTF-16LE as asked\n"},
        {"a UTF-8 text with one stray byte",
         {{"s", "さん\nfox\n"}, {"r", "様\n狐\n"}, {"t", "田中さん the fox\n\xE4\n"}},
         {"-s", "s", "-r", "r", "t"}, 0, "田中様 the 狐\n\xE4\n",
         "kawarin-cli: t: warning: byte offset 21 is not UTF-8; such bytes are left as they are\n"},
        {"invalid UTF-16 writes nothing, the next file is still worked",
         {{"s", "a\n"}, {"r", "b\n"}, {"bad", std::string("\xFF\xFE" "a\0\x00\xD8", 6)}, {"t", "a\n"}},
         {"-s", "s", "-r", "r", "bad", "t"}, 2, "b\n",
         "kawarin-cli: bad: not valid UTF-16 (unpaired surrogate or odd length); left unchanged\n"},
        {"a bad byte in a list is reported on its own line",
         {{"s", cp932("あ\n") + "\x81\n"}, {"r", cp932("い\nう\n")}, {"t", "あいう\n"}},
         {"-s", "s", "-r", "r", "t"}, 2, "",
         "kawarin-cli: s:2: the entry has bytes that are not CP932, the encoding both lists are read in; "
         "name another with -E, or keep both lists in one encoding\n"},
        {"a bad byte past the last pair is never read",
         {{"s", cp932("あ\n") + "\x81\n"}, {"r", cp932("い\n")}, {"t", "あいう\n"}},
         {"-s", "s", "-r", "r", "t"}, 0, "いいう\n", ""},
        {"-E names the lists' encoding",
         {{"s", eucJp("表\n")}, {"r", eucJp("表示\n")}, {"t", "表\n"}},
         {"-E", "euc-jp", "-s", "s", "-r", "r", "t"}, 0, "表示\n", ""},
        {"a first megabyte of ASCII, then EUC-JP",
         {{"s", "使用法\n"}, {"r", "用法\n"}, {"t", lateEucJp + eucJp("使用法\n")}},
         {"-s", "s", "-r", "r", "t"}, 0, lateEucJp + eucJp("用法\n"), ""},
        {"-E bytes is refused", {{"s", "a\n"}, {"r", "b\n"}, {"t", "a\n"}},
         {"-E", "bytes", "-s", "s", "-r", "r", "t"}, 1, "",
         "kawarin-cli: unknown list encoding 'bytes' (use auto, utf-8, cp932, euc-jp or utf-16)\n"
         "Try 'kawarin-cli --help' for more information.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case, since the cases use the same file names and must not see
        // each other's files.
        TempFolder folder;
        for (const auto& [name, bytes] : c.files)
            writeFile(folder / name, bytes);
        // -q does not silence warnings and refusals: the cases below expect them on standard error
        // with it set.
        std::vector<std::string> args = {"-q"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CliResult result = runCli({args, "", {"LANG=C"}, folder.path()});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.out);
        // Compared whole, so an extra message fails the case as much as a missing one.
        EXPECT_EQ(result.err, c.err);
    }
}

// A Japanese locale in EUC-JP, made in the test's folder; none when localedef cannot.
std::string eucJpLocale(const TempFolder& folder)
{
    // The output name holds a slash, so localedef writes the locale into that folder and not among
    // the system's own; no special rights are needed.
    const std::string command = "localedef -i ja_JP -f EUC-JP " + folder / "ja_JP.eucJP" + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // localedef ends with 1 when it gave warnings but still wrote the locale, so 1 counts as made.
    // A missing command makes the shell end with 127, which gives "". What is returned is the
    // folder that holds the locale, the form LOCPATH wants.
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1 ? folder.path() : "";
}

// Messages follow the locale's charset while the text keeps its own encoding: the same run writes
// UTF-8 to standard output and EUC-JP to standard error.
TEST(Messages, AreWrittenInTheLocalesCharset)
{
    TempFolder folder;
    const std::string locales = eucJpLocale(folder);
    if (locales.empty())
        GTEST_SKIP() << "localedef cannot make ja_JP.eucJP here";
    writeFile(folder / "s", "さん\n");
    writeFile(folder / "r", "様\n");
    writeFile(folder / "t", "田中さん\n");
    // LOCPATH makes the C library look for the locale in the test's folder. LC_ALL is set empty
    // because a value from the caller's environment would win over LANG; an empty one counts as
    // not set.
    const std::vector<std::string> environment = {"LOCPATH=" + locales, "LANG=ja_JP.eucJP", "LC_ALL="};
    const CliResult usage = runCli({{"--bogus"}, "", environment, folder.path()});
    EXPECT_EQ(usage.err, eucJp("kawarin-cli: 不明なオプション '--bogus' です\n"
                               "詳しくは 'kawarin-cli --help' を実行してください。\n"));
    const CliResult stats = runCli({{"-q", "--stats", "-s", "s", "-r", "r", "t"}, "", environment, folder.path()});
    // The literal is UTF-8, as the file t is: an EUC-JP locale must not change the encoding of the
    // result.
    EXPECT_EQ(stats.out, "田中様\n");
    EXPECT_NE(stats.err.find(eucJp("1: さん → 様")), std::string::npos) << stats.err;
    // This pair does not occur in t, and --stats is still expected to list it, which is what
    // brings the two characters into a message.
    writeFile(folder / "s2", "①\n");  // not in the locale's EUC-JP
    writeFile(folder / "r2", "🍣\n");
    const CliResult lacking = runCli({{"-q", "--stats", "-s", "s2", "-r", "r2", "t"}, "", environment, folder.path()});
    // Only the characters that the charset lacks turn into <U+...>; the arrow between them is
    // still written in EUC-JP.
    EXPECT_NE(lacking.err.find("1: <U+2460> " + eucJp("→") + " <U+1F363>"), std::string::npos) << lacking.err;
    const CliResult help = runCli({{"--help"}, "", environment, folder.path()});
    EXPECT_TRUE(help.out.starts_with(eucJp("使い方: kawarin-cli")));
}

// UTF-16 past the first megabyte, judged on that megabyte, from a file and from a pipe. Valid
// text comes out exact and without a warning wherever the megabyte ends (inside the code unit
// of a break, inside a surrogate pair); invalid text is refused before a byte is written,
// however late its fault. What a pipe kept on disk meanwhile leaves nothing behind.
TEST(EncodingChoice, Utf16PastTheFirstMegabyteIsExactOrRefusedBeforeAnyByte)
{
    // A line is 20 UTF-16 code units, 40 bytes, so the text is about 2,000,000 bytes, nearly twice
    // the megabyte that is judged.
    const std::string lines = repeated("あいうえお old text line\n", 50000);
    // Behind the two-byte mark the four-byte pairs start at 2, 6, 10 and so on. 1,048,576 is a
    // multiple of 4, so it falls two bytes into a pair. Without the mark the cut would fall
    // between pairs.
    const std::string pairs = repeated("𠮷", 300000) + " old\n";  // the megabyte ends between two halves
    const std::string newLines = repeated("あいうえお new text line\n", 50000);
    const std::string newPairs = repeated("𠮷", 300000) + " new\n";
    struct Utf16Case {
        const char* what;
        std::string text;
        std::string out;  ///< "": refused
    };
    // The two bad texts have their fault in the last bytes, far past the first megabyte: 00 D8 is
    // a high surrogate in UTF-16LE with nothing after it, and a single x makes the length odd. The
    // explicit length 2 keeps the zero byte in the string.
    const Utf16Case cases[] = {
        {"lines in UTF-16LE", in(lines, Encoding::Utf16Le, true), in(newLines, Encoding::Utf16Le, true)},
        {"lines in UTF-16BE", in(lines, Encoding::Utf16Be, true), in(newLines, Encoding::Utf16Be, true)},
        {"one line of surrogate pairs", in(pairs, Encoding::Utf16Le, true), in(newPairs, Encoding::Utf16Le, true)},
        {"an unpaired surrogate at the end", in(lines, Encoding::Utf16Le, true) + std::string("\0\xD8", 2), ""},
        {"an odd byte at the end", in(lines, Encoding::Utf16Be, true) + "x", ""},
    };
    TempFolder folder;
    writeFile(folder / "s", "old\n");
    writeFile(folder / "r", "new\n");
    // A temporary folder of its own, apart from the lists and the text, so that whatever is found
    // in it after a run was left by that run.
    const std::string spool = folder / "spool";
    std::filesystem::create_directory(spool);
    for (const Utf16Case& c : cases)
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (piped ? ", from a pipe" : ", from a file"));
            writeFile(folder / "t", c.text);
            // The text is handed to the run in both variants, but it is the "-" argument that
            // makes the program read it from standard input; otherwise it reads the file t.
            const CliRun run{{"-q", "-s", "s", "-r", "r", piped ? "-" : "t"}, c.text, {"LANG=C", "TMPDIR=" + spool},
                             folder.path(), false, piped};
            const CliResult result = runCli(run);
            EXPECT_EQ(result.status, c.out.empty() ? 2 : 0);
            // EXPECT_TRUE on a comparison, not EXPECT_EQ, so that a failure prints a size and not
            // megabytes of text.
            EXPECT_TRUE(result.out == c.out) << result.out.size() << " bytes out";
            EXPECT_EQ(result.err, c.out.empty() ? "kawarin-cli: " + std::string(piped ? "-" : "t") +
                                                      ": not valid UTF-16 (unpaired surrogate or odd length); left unchanged\n"
                                                : "");
            // Checked after refused runs too, so the temporary file must be gone on the failing
            // path as well.
            EXPECT_TRUE(std::filesystem::is_empty(spool));
        }
    // This folder is never made. The text is the first, valid case, so the temporary folder is the
    // one thing that can make the run fail, and it must do so before any output.
    const std::string nowhere = folder / "none";
    const CliResult result =
        runCli({{"-q", "-s", "s", "-r", "r"}, cases[0].text, {"LANG=C", "TMPDIR=" + nowhere}, folder.path(), false, true});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "kawarin-cli: -: cannot keep the text in a temporary file in " + nowhere +
                              " until all of it is checked: No such file or directory\n");
}

// A text whose first megabyte is ASCII is judged at its first other byte: from a pipe as from a
// file (looked ahead in), the pipe's ASCII lines worked and written before that byte is read.
TEST(EncodingChoice, AStreamIsJudgedAtItsFirstByteAbove7F)
{
    // Both lines have 13 bytes, so each text is 1,950,000 bytes, well past the first megabyte. The
    // doubtful case at the end of this test counts on that number.
    const std::string english = repeated("English line\n", 150000), british = repeated("British line\n", 150000);
    // Lists for -p: one pair per line, the search text and its replacement parted by a tab. The
    // second holds an ASCII pair too, which has work to do before the encoding is known.
    const std::string server = "サーバ\tserver\n", both = "English\tBritish\nサーバ\tserver\n";
    struct StreamCase {
        const char* what;
        std::string pairs, text;
        std::vector<std::string> args;
        int status;
        std::string out;
    };
    // The kana case is the one where the early ASCII lines cannot go out at once: their
    // replacement is not ASCII, so its bytes depend on an encoding that only the last line shows.
    // The long line has 3,000,000 bytes before its first kana and no break among them.
    const StreamCase cases[] = {
        {"CP932 late, lists in UTF-8", server, english + cp932(repeated("サーバの設定\n", 50)), {}, 0,
         english + cp932(repeated("serverの設定\n", 50))},
        {"EUC-JP late, an ASCII pair at work before it", eucJp(both), english + eucJp("サーバの設定\n"), {}, 0,
         british + eucJp("serverの設定\n")},
        {"ASCII to the end", both, english, {}, 0, british},
        {"one long line, CP932 at its end", "ab\tcd\nサーバ\tserver\n", repeated("ab ", 1000000) + cp932("サーバ\n"),
         {}, 0, repeated("cd ", 1000000) + "server\n"},
        {"a pair that puts kana into the ASCII lines before it", "server\tサーバ\n",
         repeated("server line\n", 100000) + cp932("サーバの設定\n"), {}, 0,
         cp932(repeated("サーバ line\n", 100000) + "サーバの設定\n")},
        {"-e names the text's encoding: nothing waits", server, english + cp932("サーバ\n"), {"-e", "utf-8"}, 0,
         english + cp932("サーバ\n")},
        {"--check finds the pair at work", server, english + cp932("サーバ\n"), {"--check"}, 0,
         "Nothing found (1 pairs checked).\n"},
    };
    TempFolder folder;
    for (const StreamCase& c : cases)
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (piped ? ", from a pipe" : ", from a file"));
            writeFile(folder / "p", c.pairs);
            writeFile(folder / "t", c.text);
            std::vector<std::string> args = {"-q", "-p", "p"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            // The input comes last, after the case's own options; the file and the pipe must give
            // the same status and output.
            args.push_back(piped ? "-" : "t");
            const CliResult result = runCli({args, c.text, {"LANG=C"}, folder.path(), false, piped});
            EXPECT_EQ(result.status, c.status);
            EXPECT_TRUE(result.out == c.out) << result.out.size() << " bytes out";
            EXPECT_EQ(result.err, "");
        }
    // Where the later bytes leave the encoding in doubt, the lines before them are out already.
    // The lists find something in either reading (ｶﾀ in CP932, its bytes' EUC-JP kanji 鏡), so
    // they settle nothing.
    writeFile(folder / "p", "ｶﾀ\t！\n鏡\t！\n");
    // Neither pair occurs in the English lines, so they are expected back unchanged, in front of a
    // refusal.
    const CliResult doubt = runCli({{"-q", "-p", "p"}, english + cp932("ｶﾀｶﾅ\n"), {"LANG=C"}, folder.path(), false, true});
    EXPECT_EQ(doubt.status, 2);
    // Unlike a refusal within the first megabyte, this one leaves output behind. Status 2 alone
    // does not tell a caller that nothing was written; the message does.
    EXPECT_TRUE(doubt.out == english) << doubt.out.size() << " bytes out";
    // 1,950,000 is 150,000 lines of 13 bytes: the offset, counted from 0, of the first byte of the
    // doubtful line.
    EXPECT_EQ(doubt.err, "kawarin-cli: -: cannot tell the encoding from byte 1950000 on: the text reads as "
                         "EUC-JP/CP932 and the lists as UTF-8, with different results; only the lines before it "
                         "were written. Name them with -e ENCODING (text) or -E ENCODING (lists)\n");
}

// -v and --stats --json tell how each file of a mixed tree was read, a stream once its first
// byte above 0x7F is in.
TEST(EncodingChoice, VerboseTellsHowEachTextWasRead)
{
    // Files a to c hold the same sentence in three encodings, and the UTF-8 list must find its
    // word in each. File d is plain ASCII, which is reported as UTF-8.
    TempFolder folder;
    writeFile(folder / "p", "設定\t構成\n");
    std::filesystem::create_directory(folder / "tree");
    writeFile(folder / "tree/a", cp932("サーバの設定\n"));
    writeFile(folder / "tree/b", eucJp("サーバの設定\n"));
    writeFile(folder / "tree/c", in("サーバの設定\n", Encoding::Utf16Le, true));
    writeFile(folder / "tree/d", "plain\n");
    const CliResult tree = runCli({{"-q", "-v", "-p", "p", "-R", "--diff", "tree"}, "", {"LANG=C"}, folder.path()});
    EXPECT_EQ(tree.status, 0);
    // One line per file in the order of their names, also for tree/d, where the pair finds
    // nothing. The whole of standard error is compared, so -q must leave these lines in and add no
    // others.
    EXPECT_EQ(tree.err, "kawarin-cli: tree/a: read as CP932, lists as UTF-8\n"
                        "kawarin-cli: tree/b: read as EUC-JP, lists as UTF-8\n"
                        "kawarin-cli: tree/c: read as UTF-16LE, lists as UTF-8\n"
                        "kawarin-cli: tree/d: read as UTF-8, lists as UTF-8\n");
    const CliResult json =
        runCli({{"-q", "-p", "p", "-R", "--diff", "--stats", "--json", "tree"}, "", {"LANG=C"}, folder.path()});
    // Only the end of the JSON is matched, from the bracket that closes the array before "files";
    // what the statistics say ahead of it is left open.
    EXPECT_NE(json.err.find("], \"files\": [\n"
                            "  {\"file\": \"tree/a\", \"text\": \"CP932\", \"lists\": \"UTF-8\"},\n"
                            "  {\"file\": \"tree/b\", \"text\": \"EUC-JP\", \"lists\": \"UTF-8\"},\n"
                            "  {\"file\": \"tree/c\", \"text\": \"UTF-16LE\", \"lists\": \"UTF-8\"},\n"
                            "  {\"file\": \"tree/d\", \"text\": \"UTF-8\", \"lists\": \"UTF-8\"}\n"
                            "]}\n"),
              std::string::npos)
        << json.err;
    // 1,950,000 bytes of ASCII come before the first EUC-JP byte. A reading reported too early
    // would say UTF-8, as for tree/d; the one line expected names EUC-JP.
    const std::string late = repeated("English line\n", 150000) + eucJp("サーバの設定\n");
    // No file is named, so the program reads standard input and calls it "-" in its message.
    const CliResult stream = runCli({{"-q", "-v", "-p", "p"}, late, {"LANG=C"}, folder.path(), false, true});
    EXPECT_EQ(stream.err, "kawarin-cli: -: read as EUC-JP, lists as UTF-8\n");
}

}  // namespace
