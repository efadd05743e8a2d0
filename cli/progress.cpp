/*
 * Keeps a single status line on standard error up to date while input is worked. Progress adds up
 * bytes and files; each addition may trigger a draw once enough time has passed, and the draw
 * hands the totals to progressLine, which builds the parts, drops those that do not fit and gives
 * the rest of the width to the name. Nothing here locks, so threads that share one Progress must
 * take turns calling it. After finish it only counts.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "unicode.h"

namespace kawarin::cli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto delay = std::chrono::milliseconds(800);
constexpr auto redrawEvery = std::chrono::milliseconds(200);

// Appends rather than `" " + text`, which GCC 12 wrongly warns may copy overlapping bytes.
template <typename... Parts>
std::string joined(const Parts&... parts)
{
    std::string text;
    (text += ... += parts);
    return text;
}

std::string megabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

// Minutes are not carried into hours and part seconds are cut off: 3725.9 gives "62:05".
std::string clockTime(double seconds)
{
    char text[32];
    const long s = static_cast<long>(seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

// Needs a fraction from 0 to 1: above 1 the count of '-' would go negative and turn into a huge
// size_t. 0.5 gives 12 of each mark.
std::string progressBar(double fraction)
{
    constexpr int width = 24;
    const int filled = static_cast<int>(fraction * width);
    std::string out(1, '[');
    out.append(static_cast<size_t>(filled), '#');
    out.append(static_cast<size_t>(width - filled), '-');
    out += ']';
    return out;
}

bool isWide(char32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3)
        || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60)
        || (cp >= 0xFFE0 && cp <= 0xFFE6) || cp >= 0x20000;
}

// Columns of each character of `text`, with where it starts; bytes that are not UTF-8 (a name
// in another locale's encoding) count one column each, which two-byte encodings make right.
std::vector<std::pair<size_t, size_t>> characterColumns(std::string_view text)
{
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t pos = 0; pos < text.size();) {
        const size_t start = pos;
        bool valid = false;
        const char32_t cp = unicode::nextUtf8(text, pos, &valid);
        out.emplace_back(start, valid && isWide(cp) ? 2 : 1);
    }
    return out;
}

}  // namespace

bool progressWanted(bool quiet)
{
    if (quiet || !::isatty(STDERR_FILENO))
        return false;
    // The two streams count as one terminal when their device numbers match; if either fstat fails
    // they count as different, and the bar is allowed.
    struct stat out {}, err {};
    const bool sameTerminal = ::isatty(STDOUT_FILENO) && ::fstat(STDOUT_FILENO, &out) == 0
        && ::fstat(STDERR_FILENO, &err) == 0 && out.st_rdev == err.st_rdev;
    return !sameTerminal;
}

size_t terminalColumns()
{
    winsize size {};
    // A terminal may report a width of 0, which is no answer, so that falls through too.
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS"); columns && std::atoi(columns) > 0)
        return static_cast<size_t>(std::atoi(columns));
    return 80;
}

std::string fitColumns(std::string_view text, size_t columns)
{
    const auto characters = characterColumns(text);
    size_t width = 0;
    for (const auto& [start, wide] : characters)
        width += wide;
    if (width <= columns)
        return std::string(text);
    const std::string_view ellipsis = "...";
    // Characters are taken from the end while they and the dots still fit: "abcdefghij" in 8
    // columns becomes "...fghij". A wide character that would pass the limit is left out whole, so
    // the result can be a column short. Below 3 columns not even the dots fit and the result is
    // empty.
    size_t kept = 0, i = characters.size();
    while (i > 0 && kept + characters[i - 1].second + ellipsis.size() <= columns)
        kept += characters[--i].second;
    return columns < ellipsis.size() ? std::string() : std::string(ellipsis) + std::string(text.substr(i < characters.size() ? characters[i].first : text.size()));
}

std::string progressLine(std::string_view name, const ProgressCounts& counts, double seconds, size_t columns)
{
    enum Part { Files, Bar, Percent, Done, Rate, Left, Parts };
    std::array<std::string, Parts> parts;
    // Needs seconds above 0; Progress draws only once the delay has passed, so it passes at least
    // 0.8.
    const double rate = static_cast<double>(counts.done) / seconds;
    if (counts.files > 0)
        parts[Files] = joined(" ", std::to_string(counts.filesDone), "/", std::to_string(counts.files), " files");
    if (counts.total > 0) {
        const double fraction = std::min(1.0, static_cast<double>(counts.done) / static_cast<double>(counts.total));
        parts[Bar] = joined(" ", progressBar(fraction));
        parts[Percent] = joined(" ", std::to_string(static_cast<int>(fraction * 100)), "%");
    }
    parts[Done] = joined(" ", megabytes(static_cast<double>(counts.done)));
    parts[Rate] = joined("  ", megabytes(rate), "/s");
    // The counts are unsigned, so the subtraction needs total to be the larger.
    if (counts.total > counts.done && rate > 0)
        parts[Left] = joined("  ", clockTime(static_cast<double>(counts.total - counts.done) / rate), " left");
    constexpr size_t leastForName = 12;
    const size_t forName = name.empty() ? 0 : leastForName;
    const auto width = [&] {
        size_t sum = 0;
        for (const std::string& part : parts)
            sum += part.size();
        return sum;
    };
    // The width is measured anew for each part, so dropping stops once the line fits. 100 of 400
    // MB after 10 s takes 62 columns, 74 with the name's 12: at 60 columns only the bar goes,
    // leaving 47.
    for (const Part part : {Bar, Rate, Done, Files, Left})
        if (width() + forName > columns)
            parts[part].clear();
    std::string right;
    for (const std::string& part : parts)
        right += part;
    // No room for a name: the leading space goes as well. The min covers an empty line at 0
    // columns, where substr(1) would throw.
    if (right.size() >= columns)
        return fitColumns(right.substr(std::min<size_t>(1, right.size())), columns);
    return fitColumns(name, columns - right.size()) + right;
}

Progress::Progress(bool enabled, std::string name, uint64_t total)
    : enabled_(enabled), name_(std::move(name)), total_(total), start_(Clock::now())
{
}

Progress::~Progress() { finish(); }

void Progress::advance(uint64_t bytes)
{
    done_ += bytes;
    if (!enabled_)
        return;
    const auto now = Clock::now();
    if (now - start_ >= delay && now - lastDraw_ >= redrawEvery)
        draw(now);
}

void Progress::fileDone(size_t total)
{
    ++filesDone_;
    filesTotal_ = total;
    // Adds no bytes but gives the line a chance to show the new file count.
    advance(0);
}

void Progress::finish()
{
    // Erases only a line that was drawn, so the destructor's call after an explicit finish writes
    // nothing.
    if (drawn_)
        std::fputs("\r\033[K", stderr);
    drawn_ = false;
    enabled_ = false;
}

void Progress::draw(Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // One column short of the width: a full last column would wrap on some terminals.
    const ProgressCounts counts{done_, total_, filesDone_, filesTotal_};
    // The line has no newline, so the next draw starts over it; the closing erase removes what a
    // longer line before it left behind.
    std::fputs(joined("\r", progressLine(name_, counts, seconds, terminalColumns() - 1), "\033[K").c_str(), stderr);
    std::fflush(stderr);
    lastDraw_ = now;
    drawn_ = true;
}

}  // namespace kawarin::cli
