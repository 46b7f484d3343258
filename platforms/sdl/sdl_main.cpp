// A Linux window program's process: its command line, the display, the signals, the test hooks,
// the main program's thread on the machine of sdl_machine.h and the window on the program's own.
#include <signal.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "desktop/desktop_options.h"
#include "desktop/engine_thread.h"
#include "desktop/test_hooks.h"
#include "process/exit_codes.h"
#include "process/standard_descriptors.h"
#include "programs.h"
#include "sdl/console.h"
#include "sdl/display_connection.h"
#include "sdl/renderer_probe.h"
#include "sdl/sdl_machine.h"
#include "sdl/signal_keystrokes.h"
#include "sdl/window.h"

namespace tunnel {

namespace {

// A video beyond the file size limit (ulimit -f) fails as a write, with its one line, instead of
// ending the program; so does a write to the connection of an X server that has gone away, which
// the display's watch then reports (WatchDisplayConnection), where SIGPIPE would end the program
// with no word.
void IgnoreWriteSignals() {
    for (const int signal : {SIGXFSZ, SIGPIPE}) {
        struct sigaction action {};
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_DFL) {
            action.sa_handler = SIG_IGN;
            sigaction(signal, &action, nullptr);
        }
    }
}

// The signals' keystrokes go to the main program's while its link lives.
class SignalsToLink {
public:
    explicit SignalsToLink(desktop::EngineLink& link) { sdl::SendSignalsTo(&link.keystrokes); }
    ~SignalsToLink() { sdl::SendSignalsTo(nullptr); }
    SignalsToLink(const SignalsToLink&) = delete;
    SignalsToLink& operator=(const SignalsToLink&) = delete;
};

// When the display goes away the program ends at once; a video under way is finished first.
captures::WindowRecording* lostRecording = nullptr;
const char* lostProgram = "";

void FinishRecordingAtTheEnd() {
    if (!lostRecording) return;
    lostRecording->Finish();
    for (const std::string& line : lostRecording->TakeLines()) sdl::Say(lostProgram, line);
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::FILE* OpenForWriting(const std::string& path) { return std::fopen(path.c_str(), "w"); }

std::string VersionText(const char* program) {
    SDL_version sdl;
    SDL_GetVersion(&sdl);
    return desktop::VersionText(program, "SDL " + std::to_string(sdl.major) + "." + std::to_string(sdl.minor) + "." +
                                             std::to_string(sdl.patch));
}

// The window as `window` says, and the main program in it. The result is the exit code: the main
// program's, or 1 when there is no window.
int RunInWindow(const TunnelConfig& config, sdl::Window& window, desktop::EngineLink& link,
                unsigned long screensaverWindow, bool forcedDriver, const sdl::RendererReport& probe) {
    desktop::TestHooks hooks;
    desktop::ReadTestHooks(hooks, Environment, OpenForWriting);
    auto platform = std::make_unique<Platform>();
    desktop::Connect(platform->machine, link, hooks);
    platform->recording = window.recording;
    window.link = &link;
    window.stats = &hooks.stats;
    int exitCode = kExitNoDisplay;
    const bool open = window.options.Screensaver() ? sdl::OpenScreensaver(window, screensaverWindow)
                                                   : sdl::OpenWindow(window, forcedDriver, probe);
    std::string error;
    if (open) {
        if (desktop::RunBesideEngine(config, *platform, link, [&] { sdl::RunWindow(window); }, error)) {
            exitCode = link.exitCode;
        } else {
            sdl::Complain(config.name, error);
        }
    }
    sdl::CloseWindow(window);
    return exitCode;
}

// The command line: false with the exit code in `done` when it is all there is to do (--help,
// --version, a bad option).
bool ReadCommandLine(const char* name, int argc, char** argv, desktop::DesktopOptions& options,
                     unsigned long& screensaverWindow, int& done) {
    // A standard stream closed when the program starts would be the first file the program opens,
    // the connection to the X server as like as not, and a message for standard error would go
    // there.
    const bool outputClosed = (GuardStandardDescriptors() & kStandardOutputWasClosed) != 0;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string error;
    const std::optional<desktop::DesktopOptions> parsed = desktop::ParseDesktopOptions(arguments, error);
    done = kExitUsage;
    if (!parsed) {
        sdl::Complain(name, error + "; " + desktop::UsageLine(name));
        return false;
    }
    options = *parsed;
    if ((options.help || options.version) && outputClosed) {
        sdl::Complain(name, std::string("standard output is closed; ") + (options.help ? "--help" : "--version") +
                                " writes to it");
        return false;
    }
    if (options.help || options.version) {
        done = sdl::Tell(name, options.help ? desktop::HelpText(name) : VersionText(name));
        return false;
    }
    if (options.Screensaver() &&
        !desktop::ScreensaverWindowId(options, std::getenv("XSCREENSAVER_WINDOW"), screensaverWindow, error)) {
        sdl::Complain(name, error);
        return false;
    }
    return true;
}

}  // namespace

// Sets up the window as the options say and runs the main program. The result is the exit code:
// the main program's, 1 when there is no display to open a window on, 2 for a bad command line.
int RunProgram(const TunnelConfig& config, int argc, char** argv) {
    const char* name = config.name;
    desktop::DesktopOptions options;
    unsigned long screensaverWindow = 0;
    int done = 0;
    if (!ReadCommandLine(name, argc, argv, options, screensaverWindow, done)) return done;

    const bool screensaver = options.Screensaver();
    const bool forcedDriver = !Environment("SDL_RENDER_DRIVER").empty();
    // The signals are the program's own keystrokes from its start (signal_keystrokes.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // A hack presents on its window's surface alone: nothing to ask of the renderer.
    const sdl::RendererReport probe = !screensaver && sdl::NeedsProbe(options.vsync, forcedDriver)
                                          ? sdl::ProbeDefaultRenderer()
                                          : sdl::RendererReport{};
    desktop::EngineLink link;
    const SignalsToLink signals(link);
    std::string error;
    if (!sdl::StartVideo(error, screensaver)) {
        sdl::Complain(name, error);
        SDL_Quit();
        return kExitNoDisplay;
    }

    // Ctrl+Shift+F5's videos, into the current folder; FFmpeg's libraries are loaded by the first.
    // The page's own pixels, in the window's shape: a player shows a 4:3 window's video 4:3.
    media::VideoRecorderSettings recordingSettings;
    recordingSettings.shape = media::PictureShape::Page(options.aspect);
    captures::WindowRecording recording(name, {}, recordingSettings, options.aspect);
    lostProgram = name;
    lostRecording = &recording;
    sdl::WatchDisplayConnection(name, FinishRecordingAtTheEnd);
    IgnoreWriteSignals();

    int exitCode = kExitNoDisplay;
    {
        sdl::Window window;
        window.program = name;
        window.options = options;
        window.recording = &recording;
        exitCode = RunInWindow(config, window, link, screensaverWindow, forcedDriver, probe);
    }
    lostRecording = nullptr;
    SDL_Quit();
    return exitCode;
}

}  // namespace tunnel
