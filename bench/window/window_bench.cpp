// Times the window's start command (click to clipboard filled) and the loading of large list
// files (dialog confirmed to list filled), through the real window on the offscreen platform.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QPlainTextEdit>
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

// About `bytes` of text in lines of about 100 bytes: Japanese words, spaces and IDs.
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
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void report(const char* what, const std::vector<Timing>& runs)
{
    std::vector<double> wall, cpu;
    for (const Timing& run : runs) {
        wall.push_back(run.wall);
        cpu.push_back(run.cpu);
    }
    std::printf("%-46s wall median %.3f s (min %.3f), cpu median %.3f s, %zu runs\n", what, median(wall),
                *std::min_element(wall.begin(), wall.end()), median(cpu), runs.size());
}

QString joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + '\n';
    return QString::fromStdString(text);
}

void timeStart(TForm1& form, const QString& mainText, const QString& search, const QString& replace,
               int runs, const char* what)
{
    auto* mainList = form.findChild<QPlainTextEdit*>(QStringLiteral("MainList"));
    form.findChild<QPlainTextEdit*>(QStringLiteral("FList"))->setPlainText(search);
    form.findChild<QPlainTextEdit*>(QStringLiteral("RList"))->setPlainText(replace);
    std::vector<Timing> times;
    for (int run = 0; run < runs; ++run) {
        mainList->setPlainText(mainText);
        QApplication::processEvents();
        QGuiApplication::clipboard()->clear();
        const auto start = Clock::now();
        const double cpuStart = cpuSeconds();
        form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
        const bool filled = !QGuiApplication::clipboard()->text().isEmpty();
        times.push_back({seconds(Clock::now() - start), cpuSeconds() - cpuStart});
        if (!filled)
            std::fprintf(stderr, "clipboard not filled\n");
        QApplication::processEvents();
    }
    std::printf("%s: main list %.1f MB, %d lines, 1000 pairs\n", what,
                static_cast<double>(mainText.toUtf8().size()) / 1e6, mainList->document()->blockCount() - 1);
    report("start command: click to clipboard filled", times);
}

void benchStart(TForm1& form, int runs)
{
    // IDs ID0000..ID1999 in every line, half of them searched: most lines change.
    QString search, replace;
    for (int i = 0; i < 1000; ++i) {
        search += QStringLiteral("ID%1\n").arg(i * 2, 4, 10, QLatin1Char('0'));
        replace += QStringLiteral("番号%1\n").arg(i * 2, 4, 10, QLatin1Char('0'));
    }
    timeStart(form, QString::fromStdString(makeText(10'000'000, false)), search, replace, runs, "lines with IDs");
    const kawarin::bench::Corpus corpus = kawarin::bench::makeCorpus(10'000'000, 1000);
    timeStart(form, QString::fromStdString(corpus.text), joined(corpus.searches), joined(corpus.replacements),
              runs, "engine corpus");
}

// Loads `path` into the main list through File > Open > main list, timed from the moment the
// dialog is confirmed to the moment the list holds the text.
Timing timeLoad(TForm1& form, const QString& path)
{
    Clock::time_point confirmed;
    double cpuConfirmed = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr || !dialog->isVisible())
            return;
        poll.stop();
        dialog->selectFile(path);
        confirmed = Clock::now();
        cpuConfirmed = cpuSeconds();
        static_cast<QDialog*>(dialog)->accept();
    });
    poll.start(5);
    form.findChild<QAction*>(QStringLiteral("M2"))->trigger();
    QApplication::processEvents();  // the one redraw
    return {seconds(Clock::now() - confirmed), cpuSeconds() - cpuConfirmed};
}

void benchLoad(TForm1& form, int runs)
{
    QTemporaryDir folder;
    for (const bool cp932 : {true, false}) {
        const std::string bytes = makeText(10'000'000, cp932);
        const QString path = folder.filePath(cp932 ? QStringLiteral("cp932.txt") : QStringLiteral("utf8.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
            return;
        file.close();
        std::vector<Timing> times;
        for (int run = 0; run < runs; ++run) {
            form.findChild<QPlainTextEdit*>(QStringLiteral("MainList"))->clear();
            times.push_back(timeLoad(form, path));
        }
        report(cp932 ? "load 10 MB CP932 file into the main list" : "load 10 MB UTF-8 file into the main list", times);
    }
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
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    benchStart(form, runs);
    benchLoad(form, runs);
    return 0;
}
