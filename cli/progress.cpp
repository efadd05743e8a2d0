#include "progress.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace kawarin::cli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto delay = std::chrono::milliseconds(800);
constexpr auto redrawEvery = std::chrono::milliseconds(200);

std::string megabytes(double bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

std::string clockTime(double seconds)
{
    char text[32];
    const long s = static_cast<long>(seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

std::string bar(double fraction)
{
    constexpr int width = 24;
    const int filled = static_cast<int>(fraction * width);
    std::string out(1, '[');
    out.append(static_cast<size_t>(filled), '#');
    out.append(static_cast<size_t>(width - filled), '-');
    out += ']';
    return out;
}

}  // namespace

bool progressWanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO); }

Progress::Progress(bool enabled, std::string name, uint64_t total)
    : enabled_(enabled), name_(std::move(name)), total_(total), start_(Clock::now())
{
}

Progress::~Progress()
{
    if (drawn_)
        std::fputs("\r\033[K", stderr);
}

void Progress::advance(uint64_t bytes)
{
    done_ += bytes;
    if (!enabled_)
        return;
    const auto now = Clock::now();
    if (now - start_ >= delay && now - lastDraw_ >= redrawEvery)
        draw(now);
}

void Progress::draw(Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = static_cast<double>(done_) / seconds;
    std::string line = "\r" + name_ + " ";
    if (total_ > 0) {
        const double fraction = std::min(1.0, static_cast<double>(done_) / static_cast<double>(total_));
        line += bar(fraction) + " " + std::to_string(static_cast<int>(fraction * 100)) + "% ";
    }
    line += megabytes(static_cast<double>(done_)) + "  " + megabytes(rate) + "/s";
    if (total_ > done_ && rate > 0)
        line += "  " + clockTime(static_cast<double>(total_ - done_) / rate) + " left";
    std::fputs((line + "\033[K").c_str(), stderr);
    std::fflush(stderr);
    lastDraw_ = now;
    drawn_ = true;
}

}  // namespace kawarin::cli
