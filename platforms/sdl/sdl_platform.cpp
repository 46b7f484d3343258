// The desktop platform: a window through SDL2.
//
// The main program runs on a thread of its own with this machine: the retrace is a clock ticking
// at the mode's 70.086 Hz on absolute deadlines (WaitRetrace sleeps until its next tick), and each
// frame shown is left for the window (desktop_window.h), which runs on the program's main thread,
// looks for a new frame just after each tick and shows the newest whenever the display can take
// one.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "config.h"
#include "desktop_options.h"
#include "desktop_window.h"
#include "display_connection.h"
#include "engine_link.h"
#include "machine.h"
#include "main_program.h"
#include "programs.h"
#include "refresh_clock.h"

namespace tunnel {

struct Platform {
    desktop::EngineLink* link = nullptr;
    alignas(4) std::uint8_t screen[kPageBytes] = {};
    std::uint8_t palette[desktop::kPaletteBytes] = {};  // the DAC: 6-bit red, green, blue
    std::uint8_t* offscreen = nullptr;
    long framesShown = 0;
    RefreshClock::time_point firstRefresh;
    RefreshClock::time_point retrace;  // when the latest retrace began
    long long lastRetrace = 0;         // its number from the mode's first (the measuring hook's)
    long holdAfterFrame = 0;           // the holding hook: 0, or the frame after which to wait for a key
};

void SetVideoMode(Platform& platform, std::uint8_t mode) {
    if (mode == kGraphicsMode) {
        platform.firstRefresh = RefreshClock::now();
        platform.link->firstRefreshNanos.store(
            std::chrono::duration_cast<std::chrono::nanoseconds>(platform.firstRefresh.time_since_epoch()).count());
    }
    platform.link->mode.store(mode);
    platform.link->Wake();
}

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    std::uint8_t* entry = platform.palette + 3 * index;
    entry[0] = red & 63;
    entry[1] = green & 63;
    entry[2] = blue & 63;
}

namespace {

void SleepUntil(RefreshClock::time_point deadline) {
#if defined(__linux__)
    // One absolute sleep on the clock the steady clock reads (CLOCK_MONOTONIC on Linux), where
    // sleep_until would read the clock again and sleep for a relative time on another.
    const auto since = deadline.time_since_epoch();
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
    timespec until{};
    until.tv_sec = static_cast<time_t>(seconds.count());
    until.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
#else
    std::this_thread::sleep_until(deadline);
#endif
}

}  // namespace

void WaitRetrace(Platform& platform) {
    const RefreshClock::time_point tick = NextRefresh(platform.firstRefresh, RefreshClock::now());
    SleepUntil(tick);
    platform.retrace = tick;
    if (platform.link->timing) {
        desktop::EngineLink& link = *platform.link;
        desktop::EngineLink::KeepLongest(link.latestWaking,
                                         std::chrono::duration_cast<std::chrono::nanoseconds>(RefreshClock::now() - tick).count());
        // A retrace the main program was too late for: the one before this tick was not waited for.
        const auto since = static_cast<double>(std::chrono::nanoseconds(tick - platform.firstRefresh).count());
        const long long index = std::llround(since * kRefreshDivisor / kRefreshNanosTimes1007);
        if (platform.lastRetrace > 0 && index > platform.lastRetrace + 1) {
            link.missedRetraces.fetch_add(index - platform.lastRetrace - 1, std::memory_order_relaxed);
        }
        platform.lastRetrace = index;
    }
}

FrameBuffer ScreenPage(Platform& platform) { return {platform.screen}; }

void ShowScreenPage(Platform& platform) {
    desktop::EngineLink& link = *platform.link;
    ++platform.framesShown;
    const RefreshClock::time_point start = link.timing ? RefreshClock::now() : RefreshClock::time_point{};
    link.frames.Publish(platform.screen, platform.palette, platform.framesShown);
    // Into the recording's queue, if one is under way: the video has every frame, whatever the
    // window presents.
    const bool recordingChanged =
        link.recording && link.recording->Offer(platform.screen, platform.palette, platform.framesShown);
    if (link.timing) {
        const long long took = std::chrono::duration_cast<std::chrono::nanoseconds>(RefreshClock::now() - start).count();
        desktop::EngineLink::KeepLongest(link.longestHandOver, took);
        link.handOverTotal.fetch_add(took, std::memory_order_relaxed);
        link.handOvers.fetch_add(1, std::memory_order_relaxed);
    }
    link.newestFrameNanos.store(
        std::chrono::duration_cast<std::chrono::nanoseconds>(platform.retrace.time_since_epoch()).count());
    link.framesDrawn.store(platform.framesShown);
    if (recordingChanged) link.Wake();
    if (platform.framesShown == platform.holdAfterFrame) link.WaitForKeystroke();
}

bool TakePageMemory(Platform& platform, FrameBuffer& page) {
    platform.offscreen = new (std::nothrow) std::uint8_t[kPageBytes];
    page.pixels = platform.offscreen;
    return platform.offscreen != nullptr;
}

bool KeyAvailable(Platform& platform) { return platform.link->keystrokes.load() > 0; }

void ReadKeystroke(Platform& platform) {
    platform.link->WaitForKeystroke();
    platform.link->keystrokes.fetch_sub(1);
}

void ReportFailure(Platform& platform, const char* program, const char* reason) {
    (void)platform;
    std::fprintf(stderr, "%s: %s\n", program, reason);
}

namespace {

constexpr int kExitNoDisplay = 1;
constexpr int kExitUsage = 2;

// SIGHUP (the terminal gone) ends the program as a key does, as SDL has SIGINT and SIGTERM do (by
// way of closing the window): so a video under way is finished, not left as a temporary. The
// handler only counts a keystroke, which the main program takes at its next frame.
std::atomic<int>* hangUpKeystrokes = nullptr;

extern "C" void HangUp(int) {
    if (hangUpKeystrokes) hangUpKeystrokes->fetch_add(1);
}

class HangUpAsKeystroke {
public:
    explicit HangUpAsKeystroke(std::atomic<int>& keystrokes) {
        struct sigaction previous {};
        // A program started with SIGHUP ignored (nohup) keeps ignoring it.
        if (sigaction(SIGHUP, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) return;
        hangUpKeystrokes = &keystrokes;
        struct sigaction action {};
        action.sa_handler = HangUp;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        installed_ = sigaction(SIGHUP, &action, nullptr) == 0;
    }
    ~HangUpAsKeystroke() {
        if (!installed_) return;
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        sigaction(SIGHUP, &action, nullptr);
        hangUpKeystrokes = nullptr;
    }
    HangUpAsKeystroke(const HangUpAsKeystroke&) = delete;
    HangUpAsKeystroke& operator=(const HangUpAsKeystroke&) = delete;

private:
    bool installed_ = false;
};

// When the display goes away the program ends at once; a video under way is finished first.
desktop::WindowRecording* lostRecording = nullptr;
const char* lostProgram = "";

void FinishRecordingAtTheEnd() {
    if (!lostRecording) return;
    lostRecording->Finish();
    for (const std::string& line : lostRecording->TakeLines()) std::fprintf(stderr, "%s: %s\n", lostProgram, line.c_str());
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string VersionText(const char* program) {
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    return std::string(program) + " " TUNNEL_VERSION " (SDL " + std::to_string(sdl.major) + "." +
           std::to_string(sdl.minor) + "." + std::to_string(sdl.patch) + ")\n";
}

// --help and --version: the text on standard output, or one line on standard error when it cannot
// be written there.
int Tell(const char* program, const std::string& text) {
    const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 && !std::ferror(stdout);
    if (written) return 0;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", program, std::strerror(errno));
    return kExitUsage;
}

}  // namespace

// Sets up the window as the options say and runs the main program. The result is the exit code:
// the main program's, 1 when there is no display to open a window on, 2 for a bad command line.
int RunProgram(const TunnelConfig& config, int argc, char** argv) {
    const char* name = config.name;
    // A standard stream closed when the program starts would be the first file the program opens,
    // the connection to the X server as like as not, and a message for standard error would go
    // there: each closed one is opened on /dev/null first.
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
            if (opened >= 0 && opened != fd) {
                dup2(opened, fd);
                close(opened);
            }
        }
    }
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    const std::optional<desktop::DesktopOptions> options = desktop::ParseDesktopOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "%s: %s; %s\n", name, error.c_str(), desktop::UsageLine(name).c_str());
        return kExitUsage;
    }
    if (options->help) return Tell(name, desktop::HelpText(name));
    if (options->version) return Tell(name, VersionText(name));

    const bool forcedDriver = !Environment("SDL_RENDER_DRIVER").empty();
    const desktop::RendererReport probe =
        desktop::NeedsProbe(options->vsync, forcedDriver) ? desktop::ProbeDefaultRenderer() : desktop::RendererReport{};
    if (!desktop::StartVideo(error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        SDL_Quit();
        return kExitNoDisplay;
    }

    // Ctrl+Alt+F5's videos, into the current folder; FFmpeg's libraries are loaded by the first.
    desktop::WindowRecording recording(name);
    lostProgram = name;
    lostRecording = &recording;
    desktop::WatchDisplayConnection(name, FinishRecordingAtTheEnd);

    desktop::EngineLink link;
    link.wakeEvent = SDL_RegisterEvents(1);
    link.recording = &recording;
    const HangUpAsKeystroke hangUp(link.keystrokes);
    // A video beyond the file size limit (ulimit -f) fails as a write, with its one line, instead of
    // ending the program.
    struct sigaction fileSize {};
    if (sigaction(SIGXFSZ, nullptr, &fileSize) == 0 && fileSize.sa_handler == SIG_DFL) {
        fileSize.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &fileSize, nullptr);
    }
    int exitCode = kExitNoDisplay;
    {
        // The test hooks: a line a second on what the window does, and holding the picture.
        const std::string statsPath = Environment("TUNNEL_DESKTOP_STATS");
        link.timing = !statsPath.empty();
        desktop::DesktopWindow window(name, *options, link, statsPath);
        if (window.Open(forcedDriver, probe)) {
            auto platform = std::make_unique<Platform>();
            platform->link = &link;
            platform->holdAfterFrame = std::atol(Environment("TUNNEL_DESKTOP_HOLD").c_str());
            auto state = std::make_unique<TunnelState>();
            std::thread engine;
            try {
                engine = std::thread([&] {
                    link.exitCode = RunTunnel(config, *platform, *state);
                    link.engineDone.store(true);
                    link.Wake();
                });
            } catch (const std::system_error& failure) {
                std::fprintf(stderr, "%s: cannot start the main program's thread: %s\n", name,
                             std::strerror(failure.code().value()));
            }
            if (engine.joinable()) {
                window.Run();
                engine.join();
                exitCode = link.exitCode;
            }
            delete[] platform->offscreen;
        }
    }
    lostRecording = nullptr;
    SDL_Quit();
    return exitCode;
}

}  // namespace tunnel
