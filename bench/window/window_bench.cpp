// Times the window's commands on large lists through the real window: the start command (click
// to clipboard), loading list files through File > Open, and select-all and copy in the main
// list. On the offscreen platform a command ends when its handler returns. On a visible window
// (an X server, QT_QPA_PLATFORM=xcb; bench/window/visible.sh) it ends when another program has
// read the whole clipboard (xclip) and the window has painted the result, as a user sees it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "corpus.h"
#include "large_pages.h"
#include "main.h"
#include "platform/application.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Word {
    const char* cp932;
    const char* utf8;
};

// Japanese words with their CP932 bytes, among them the ones whose second byte is 0x5C.
const Word words[] = {
    {"\x93\x63\x92\x86", "田中"}, {"\x82\xB3\x82\xF1", "さん"}, {"\x8D\xB2\x93\xA1", "佐藤"},
    {"\x97\x6C", "様"}, {"\x93\x8C\x8B\x9E\x93\x73", "東京都"}, {"\x91\xE5\x8D\xE3\x95\x7B", "大阪府"},
    {"\x8A\x94\x8E\xAE\x89\xEF\x8E\xD0", "株式会社"}, {"\x83\x5C\x83\x74\x83\x67", "ソフト"},
    {"\x95\x5C\x8E\xA6", "表示"}, {"\x94\x5C\x97\xCD", "能力"}, {"\x83\x4A\x83\x8F\x83\x8A\x83\x93", "カワリン"},
    {"\x92\x75\x8A\xB7", "置換"}, {"\xC3\xBD\xC4", "ﾃｽﾄ"}, {"\x83\x66\x81\x5B\x83\x5E", "データ"},
    {"\x83\x74\x83\x40\x83\x43\x83\x8B", "ファイル"}, {"\x88\xEA\x97\x97", "一覧"},
    {"\x94\xD4\x8D\x86", "番号"}, {"\x8F\x5A\x8F\x8A", "住所"}, {"\x93\x64\x98\x62", "電話"},
    {"\x83\x81\x81\x5B\x83\x8B", "メール"},
};

// About `bytes` of text in lines of about 100 bytes: Japanese words, spaces and IDs ID0000 to
// ID1999 (about 150,000 of them start with "ID1").
std::string makeText(size_t bytes, bool cp932)
{
    std::mt19937 random(42);
    std::string text;
    text.reserve(bytes + 200);
    while (text.size() < bytes) {
        const size_t lineEnd = text.size() + 90 + random() % 20;
        while (text.size() < lineEnd) {
            if (random() % 4 == 0) {
                char id[16];
                std::snprintf(id, sizeof id, "ID%04u ", static_cast<unsigned>(random() % 2000));
                text += id;
            } else {
                const Word& word = words[random() % std::size(words)];
                text += cp932 ? word.cp932 : word.utf8;
                text += ' ';
            }
        }
        text += "\r\n";
    }
    return text;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return text;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of the whole process: on a machine shared with other work it moves less than the
// wall clock.
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Timing {
    double wall;
    double cpu;
    double peakGrowthMb = 0;  // resident memory above the level before, at its peak (when measured)
};

long statusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

/// The peak of the process's resident memory above its level at construction: the kernel's
/// high-water mark is set back to the present level first (clear_refs 5).
class PeakMeter {
public:
    PeakMeter()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = statusKb("VmRSS:");
    }
    double growthMb() const { return static_cast<double>(statusKb("VmHWM:") - before_) / 1024; }

private:
    long before_;
};

/// Times from construction to done(), wall clock and this process's CPU.
class Stopwatch {
public:
    Stopwatch() : wall_(Clock::now()), cpu_(cpuSeconds()) {}
    Timing done() const { return {seconds(Clock::now() - wall_), cpuSeconds() - cpu_}; }

private:
    Clock::time_point wall_;
    double cpu_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// `fileBytes`, when given, is the size of the file loaded: the peak memory growth is printed
// beside it, as a multiple of it.
void report(const std::string& what, const std::vector<Timing>& runs, size_t fileBytes = 0)
{
    std::vector<double> wall, cpu, peak;
    for (const Timing& run : runs) {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
        peak.push_back(run.peakGrowthMb);
    }
    std::printf("%-58s wall median %.3f s (min %.3f), cpu median %.3f s, %zu runs", what.c_str(), median(wall),
                *std::min_element(wall.begin(), wall.end()), median(cpu), runs.size());
    if (fileBytes > 0) {
        const double most = *std::max_element(peak.begin(), peak.end());
        std::printf(", peak memory +%.0f MB (%.1fx the file)", most, most * (1 << 20) / static_cast<double>(fileBytes));
    }
    std::printf("\n");
    std::fflush(stdout);
}

// WINDOW_BENCH_ONLY=TEXT runs only the rows whose name holds TEXT.
bool selected(const std::string& what)
{
    const char* only = std::getenv("WINDOW_BENCH_ONLY");
    return only == nullptr || what.find(only) != std::string::npos;
}

bool visible()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

// Lets the event loop run until `done` holds or `limit` has passed.
void runUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto end = Clock::now() + limit;
    while (!done() && Clock::now() < end)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
}

// What a user waits for once a command's handler has returned: on a visible window, another
// program reading the whole clipboard (when `clipboard`) and the window painted; offscreen,
// nothing but the events already queued.
void waitAsUser(bool clipboard)
{
    if (visible() && clipboard) {
        QProcess reader;
        reader.setStandardOutputFile(QProcess::nullDevice());
        reader.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                               QStringLiteral("clipboard")});
        runUntil([&] { return reader.state() == QProcess::NotRunning; });
        if (reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
            std::fprintf(stderr, "xclip could not read the clipboard\n");
    }
    QApplication::processEvents();  // the paint of what the command changed
    if (visible())
        QApplication::sync();
}

class Window {
public:
    explicit Window(TForm1& form) : form_(form) {}

    QPlainTextEdit& list(const char* name) const
    {
        return *form_.findChild<QPlainTextEdit*>(QString::fromLatin1(name));
    }

    // Loads `path` through File > Open (`action`), timed from the moment the dialog is
    // confirmed to the moment the list shows the text.
    Timing load(const char* action, const QString& path) const
    {
        std::optional<Stopwatch> confirmed;
        std::optional<PeakMeter> memory;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || !dialog->isVisible())
                return;
            poll.stop();
            dialog->selectFile(path);
            memory.emplace();
            confirmed.emplace();
            static_cast<QDialog*>(dialog)->accept();
        });
        poll.start(5);
        form_.findChild<QAction*>(QString::fromLatin1(action))->trigger();
        waitAsUser(false);
        Timing timing = confirmed->done();
        timing.peakGrowthMb = memory->growthMb();
        return timing;
    }

    Timing start() const
    {
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QApplication::processEvents();
        const Stopwatch watch;
        form_.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        waitAsUser(true);
        const Timing timing = watch.done();
        if (QGuiApplication::clipboard()->text() == QLatin1String("before"))
            std::fprintf(stderr, "clipboard not filled\n");
        return timing;
    }

    Timing selectAllAndCopy() const
    {
        QWidget& memo = list("MainList");
        memo.setFocus();
        QApplication::processEvents();
        const Stopwatch watch;
        for (const Qt::Key key : {Qt::Key_A, Qt::Key_C}) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
            QApplication::sendEvent(&memo, &press);
            QKeyEvent release(QEvent::KeyRelease, key, Qt::ControlModifier);
            QApplication::sendEvent(&memo, &release);
        }
        waitAsUser(true);
        return watch.done();
    }

private:
    TForm1& form_;
};

struct ListFiles {
    QString main, search, replace;
};

QString write(const QTemporaryDir& folder, const char* name, const std::string& bytes)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return path;
}

// Every run loads the three lists through File > Open, then presses the start button `presses`
// times; the press numbered `timed` (from 1) is the one timed.
void benchStart(const Window& window, const ListFiles& files, int presses, int runs, const std::string& what)
{
    if (!selected("start: " + what))
        return;
    std::vector<Timing> times;
    for (int run = 0; run < runs; ++run) {
        window.load("M2", files.main);
        window.load("F3", files.search);
        window.load("R2", files.replace);
        for (int press = 1; press < presses; ++press)
            window.start();
        times.push_back(window.start());
    }
    report("start: " + what, times);
}

void benchLoad(const Window& window, const QString& path, int runs, const std::string& what)
{
    if (!selected("load into the main list: " + what))
        return;
    std::vector<Timing> times;
    for (int run = 0; run < runs; ++run) {
        window.list("MainList").clear();
        QApplication::processEvents();
        times.push_back(window.load("M2", path));
    }
    window.list("MainList").clear();
    report("load into the main list: " + what, times, static_cast<size_t>(QFile(path).size()));
}

void benchCopy(const Window& window, const QString& path, int runs)
{
    if (!selected("Ctrl+A, Ctrl+C in the 10 MB main list"))
        return;
    window.load("M2", path);
    std::vector<Timing> times;
    for (int run = 0; run < runs; ++run)
        times.push_back(window.selectAllAndCopy());
    report("Ctrl+A, Ctrl+C in the 10 MB main list", times);
}

void run(const Window& window, int runs)
{
    const QTemporaryDir folder;
    std::string ids, numbers;
    for (int i = 0; i < 1000; ++i) {
        char id[16];
        std::snprintf(id, sizeof id, "%04d\n", i * 2);
        ids += std::string("ID") + id;
        numbers += std::string("番号") + id;
    }
    const QString text = write(folder, "text.txt", makeText(10'000'000, false));
    // A list of line breaks only, at the memo's limit, beside ordinary text of the same size.
    const size_t limit = size_t{32} << 20;
    const QString breaks = write(folder, "breaks.txt", std::string(limit, '\n'));
    std::string bigText = makeText(limit - 200, false);
    const QString big = write(folder, "big.txt", bigText);
    bigText.clear();
    bigText.shrink_to_fit();
    const QString cp932 = write(folder, "cp932.txt", makeText(10'000'000, true));
    const ListFiles idPairs{text, write(folder, "ids.txt", ids), write(folder, "numbers.txt", numbers)};
    const ListFiles onePair{text, write(folder, "id1.txt", "ID1\n"), write(folder, "no1.txt", "番号1\n")};
    const kawarin::bench::Corpus corpus = kawarin::bench::makeCorpus(10'000'000, 1000);
    const ListFiles corpusPairs{write(folder, "corpus.txt", corpus.text),
                                write(folder, "corpus-search.txt", joined(corpus.searches)),
                                write(folder, "corpus-replace.txt", joined(corpus.replacements))};

    std::printf("window on the %s platform\n", qPrintable(QGuiApplication::platformName()));
    benchStart(window, idPairs, 1, runs, "10 MB, 1,000 pairs, most of 95,000 lines changed");
    benchStart(window, onePair, 1, runs, "10 MB, 1 pair, 150,000 replacements");
    benchStart(window, idPairs, 2, runs, "10 MB, 1,000 pairs, second press (nothing left)");
    benchStart(window, corpusPairs, 1, runs, "10 MB engine corpus, 1,000 pairs");
    benchLoad(window, cp932, runs, "10 MB CP932");
    benchLoad(window, text, runs, "10 MB UTF-8");
    benchLoad(window, big, runs, "32 MiB UTF-8");
    benchLoad(window, breaks, runs, "32 MiB of line breaks");
    const ListFiles breakPairs{breaks, write(folder, "x.txt", "x\n"), write(folder, "y.txt", "y\n")};
    benchStart(window, breakPairs, 1, runs, "32 MiB of line breaks, 1 pair, nothing found");
    benchCopy(window, text, runs);
}

}  // namespace

int main(int argc, char* argv[])
{
    kawarin::preferLargePages();  // as the window program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kawarin::platform::Application application(argc, argv);
    TForm1 form;
    form.show();
    runUntil([&] { return form.isVisible(); });
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    run(Window(form), runs);
    return 0;
}
