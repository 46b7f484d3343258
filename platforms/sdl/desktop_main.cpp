// A desktop program's process: its command line, the display, the signals, the main program's
// thread on the machine of sdl_machine.h and the window on the program's own.
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "config.h"
#include "desktop/desktop_options.h"
#include "desktop_window.h"
#include "display_connection.h"
#include "engine_link.h"
#include "main_program.h"
#include "process/exit_codes.h"
#include "process/standard_descriptors.h"
#include "programs.h"
#include "renderer_probe.h"
#include "sdl_machine.h"

namespace tunnel {

namespace {

// SIGHUP (the terminal gone) ends the program as a key does, as SDL has SIGINT and SIGTERM do (by
// way of closing the window): so a video under way is finished, not left as a temporary. A hack,
// which XScreenSaver ends with SIGTERM, takes all three so, without SDL's handlers. The handler
// only counts a keystroke, which the main program takes at its next frame.
std::atomic<int>* signalKeystrokes = nullptr;

extern "C" void CountKeystroke(int) {
    if (signalKeystrokes) signalKeystrokes->fetch_add(1);
}

class SignalsAsKeystrokes {
public:
    SignalsAsKeystrokes(std::atomic<int>& keystrokes, std::vector<int> signals) {
        for (const int signal : signals) {
            struct sigaction previous {};
            // A program started with the signal ignored (nohup) keeps ignoring it.
            if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler != SIG_DFL) continue;
            signalKeystrokes = &keystrokes;
            struct sigaction action {};
            action.sa_handler = CountKeystroke;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            if (sigaction(signal, &action, nullptr) == 0) installed_.push_back(signal);
        }
    }
    ~SignalsAsKeystrokes() {
        for (const int signal : installed_) {
            struct sigaction action {};
            action.sa_handler = SIG_DFL;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        if (!installed_.empty()) signalKeystrokes = nullptr;
    }
    SignalsAsKeystrokes(const SignalsAsKeystrokes&) = delete;
    SignalsAsKeystrokes& operator=(const SignalsAsKeystrokes&) = delete;

private:
    std::vector<int> installed_;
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
    // there.
    const bool outputClosed = (GuardStandardDescriptors() & kStandardOutputWasClosed) != 0;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    const std::optional<desktop::DesktopOptions> options = desktop::ParseDesktopOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "%s: %s; %s\n", name, error.c_str(), desktop::UsageLine(name).c_str());
        return kExitUsage;
    }
    if ((options->help || options->version) && outputClosed) {
        std::fprintf(stderr, "%s: standard output is closed; %s writes to it\n", name,
                     options->help ? "--help" : "--version");
        return kExitUsage;
    }
    if (options->help) return Tell(name, desktop::HelpText(name));
    if (options->version) return Tell(name, VersionText(name));
    const bool screensaver = options->Screensaver();
    unsigned long screensaverWindow = 0;
    if (screensaver && !desktop::ScreensaverWindowId(*options, std::getenv("XSCREENSAVER_WINDOW"), screensaverWindow, error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return kExitUsage;
    }

    const bool forcedDriver = !Environment("SDL_RENDER_DRIVER").empty();
    // A hack presents on its window's surface alone: nothing to ask of the renderer.
    const desktop::RendererReport probe = !screensaver && desktop::NeedsProbe(options->vsync, forcedDriver)
                                              ? desktop::ProbeDefaultRenderer()
                                              : desktop::RendererReport{};
    desktop::EngineLink link;
    const SignalsAsKeystrokes signals(link.keystrokes, screensaver ? std::vector<int>{SIGHUP, SIGINT, SIGTERM}
                                                                   : std::vector<int>{SIGHUP});
    if (screensaver) SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!desktop::StartVideo(error, screensaver)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        SDL_Quit();
        return kExitNoDisplay;
    }

    // Ctrl+Alt+F5's videos, into the current folder; FFmpeg's libraries are loaded by the first.
    // The page's own pixels, in the window's shape: a player shows a 4:3 window's video 4:3.
    media::VideoRecorderSettings recordingSettings;
    recordingSettings.shape = media::PictureShape::Page(options->aspect);
    desktop::WindowRecording recording(name, {}, recordingSettings, options->aspect);
    lostProgram = name;
    lostRecording = &recording;
    desktop::WatchDisplayConnection(name, FinishRecordingAtTheEnd);

    if (!screensaver) link.wakeEvent = SDL_RegisterEvents(1);
    link.recording = &recording;
    // A video beyond the file size limit (ulimit -f) fails as a write, with its one line, instead of
    // ending the program; so does a write to the connection of an X server that has gone away,
    // which the display's watch then reports (WatchDisplayConnection), where SIGPIPE would end the
    // program with no word.
    for (const int signal : {SIGXFSZ, SIGPIPE}) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
            action.sa_handler = SIG_IGN;
            sigaction(signal, &action, nullptr);
        }
    }
    int exitCode = kExitNoDisplay;
    {
        // The test hooks: a line a second on what the window does, and holding the picture.
        const std::string statsPath = Environment("TUNNEL_DESKTOP_STATS");
        link.timing = !statsPath.empty();
        desktop::DesktopWindow window(name, *options, link, statsPath);
        if (screensaver ? window.OpenScreensaver(screensaverWindow) : window.Open(forcedDriver, probe)) {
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
