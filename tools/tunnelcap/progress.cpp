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

Progress::Progress(long total, bool shown)
    : total_(total), shown_(shown), start_(Clock::now()), nextDraw_(start_ + kQuietFor) {}

void Progress::Update(long done) {
    done_ = done;
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (now < nextDraw_) return;
    nextDraw_ = now + kRedrawEvery;
    Draw(done, now);
}

void Progress::Finishing(long framesLeft) {
    finishing_ = framesLeft;
    Update(done_);
}

void Progress::Draw(long done, Clock::time_point now) {
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? done / elapsed : 0;
    char figures[128];
    if (finishing_ >= 0) {
        std::snprintf(figures, sizeof figures, " %ld/%ld frames  finishing the video: %ld to write", done, total_,
                      finishing_);
    } else {
        std::snprintf(figures, sizeof figures, " %ld/%ld frames  %.0f fps  %s left", done, total_, rate,
                      rate > 0 ? Duration((total_ - done) / rate).c_str() : "-:--");
    }
    const int columns = TerminalColumns();
    const int barWidth = columns - 1 - static_cast<int>(std::string(figures).size()) - 2;
    std::string line = "\r";
    if (barWidth >= 10) {
        const int filled = static_cast<int>(static_cast<double>(barWidth) * done / total_);
        line += "[" + std::string(static_cast<std::size_t>(filled), '#') +
                std::string(static_cast<std::size_t>(barWidth - filled), '.') + "]";
    }
    line += figures;
    line += "\033[K";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::End() {
    if (!drawn_) return;
    Draw(done_, Clock::now());
    std::fputs("\n", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

}  // namespace tunnel::capture
