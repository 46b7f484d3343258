/*
 * Each finished frame updates the counts, and at most every 100 ms the line on standard error is
 * drawn again over itself. Nothing appears in the first half second. The rate is the output frames
 * done divided by the time since the output began, and the time left follows from it. End must
 * come before other text goes to standard error, or that text lands on the bar's line.
 */
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tunnel::capture {

namespace {

constexpr auto kQuietFor = std::chrono::milliseconds(500);  // runs shorter than this show nothing
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
constexpr int kDefaultColumns = 80;

int TerminalColumns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

std::string Duration(double seconds) {
    // Rounds to the nearest second: 59.5 becomes "1:00" and 3725 becomes "1:02:05".
    const long whole = static_cast<long>(seconds + 0.5);
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    }
    return text;
}

}  // namespace

Progress::Progress(long from, long last, bool shown)
    : from_(from), total_(last - from + 1), shown_(shown), outputStart_(Clock::now()), start_(outputStart_),
      nextDraw_(start_ + kQuietFor) {}

void Progress::Update(long frame) {
    frame_ = frame;
    // With from_ at 601, frame 600 gives 0 and frame 601 gives 1.
    done_ = frame >= from_ ? frame - from_ + 1 : 0;
    // The output's pace is timed from the frame before its first.
    if (frame == from_ - 1) outputStart_ = Clock::now();
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now < nextDraw_) return;
    // Counted from now and not from the time that was due, so a slow frame is not followed by a
    // burst of redraws.
    nextDraw_ = now + kRedrawEvery;
    Draw(now);
}

void Progress::Finishing(long framesLeft) {
    finishing_ = framesLeft;
    Update(frame_);
}

void Progress::Draw(Clock::time_point now) {
    const long done = done_;
    const double elapsed = std::chrono::duration<double>(now - outputStart_).count();
    const double rate = elapsed > 0 ? done / elapsed : 0;
    char figures[160];
    if (finishing_ >= 0) {
        std::snprintf(figures, sizeof figures, " %ld/%ld frames  finishing the video: %ld to write", done, total_,
                      finishing_);
    } else if (done == 0) {
        std::snprintf(figures, sizeof figures, " 0/%ld frames  running up to the first, frame %ld: %ld done", total_,
                      from_, frame_);
    } else {
        std::snprintf(figures, sizeof figures, " %ld/%ld frames  %.0f fps  %s left", done, total_, rate,
                      rate > 0 ? Duration((total_ - done) / rate).c_str() : "-:--");
    }
    const int columns = TerminalColumns();
    // One column stays free so that the line does not wrap, and two go to the brackets: 80 columns
    // with 30 of figures leave 47. Below 10 the bar is left out.
    const int barWidth = columns - 1 - static_cast<int>(std::string(figures).size()) - 2;
    std::string line = "\r";
    if (barWidth >= 10) {
        const int filled = static_cast<int>(static_cast<double>(barWidth) * done / total_);
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
    }
    line += figures;
    // Erases what a longer earlier line left behind.
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::End() {
    if (!drawn_) return;
    // Shows the last state whatever the redraw interval; a second call finds drawn_ false and does
    // nothing.
    Draw(Clock::now());
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace tunnel::capture
