#include "sdl/window.h"

#include <algorithm>
#include <ctime>

#include "desktop/key_press.h"
#include "desktop/rerender_command.h"
#include "machine.h"
#include "sdl/console.h"
#include "sdl/display_geometry.h"
#include "sdl/window_stats.h"
#include "window_captures/screenshot.h"

namespace tunnel::sdl {

namespace {

// How long after the window is shown the window manager's frame may take to be known.
constexpr auto kFrameWait = std::chrono::seconds(1);
// How often a video under way is looked at when nothing else wakes the window (minimised, say):
// for its lines on standard error and its title.
constexpr auto kRecordingPoll = std::chrono::milliseconds(100);
// How often a hack's window looks at least whether the main program has ended: nothing wakes it
// (desktop/engine_link.h).
constexpr auto kScreensaverPoll = std::chrono::milliseconds(10);

// The window woken through an event of a type of its own (EngineLink::Wake).
bool PushWakeEvent(void* type) {
    SDL_Event event{};
    event.type = *static_cast<const Uint32*>(type);
    return SDL_PushEvent(&event) == 1;
}

void PlainSurface() {
    // The window's surface as plain memory handed to the window system, not a texture that SDL
    // would draw with a renderer of its own (on a machine without a GPU, a software one).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

template <typename Kind>
std::unique_ptr<Kind> MakePresenter(Window& window) {
    auto place = [&window](int width, int height) { return PictureInOutput(width, height, window.desktop, window.options); };
    auto complain = [&window](const std::string& what) { ComplainOnce(window, what); };
    return std::make_unique<Kind>(window.sdlWindow, place, complain);
}

// --- the picture ----------------------------------------------------------------------------

void Present(Window& window) {
    // In full screen a recording under way is marked in the bars; the video takes its frames from
    // the engine, never from the window.
    window.presenter->SetMark(window.titleRecording && (SDL_GetWindowFlags(window.sdlWindow) & SDL_WINDOW_FULLSCREEN));
    if (!window.presenter->Present(window.frame, window.repaint, window.relayout)) return;
    ++window.presents;
    window.repaint = false;
    window.relayout = false;
}

// The newest frame, if there is one the window has not shown; else what it showed, if that was lost.
void ShowFrames(Window& window) {
    if (!Visible(window)) return;
    window.pace.Looked(Clock::now());
    const bool taken = desktop::ShowNewest(window.link->frames, window.frame, [&] {
        Present(window);
        ++window.framesPresented;  // window.frame is on the display now
    });
    if (!taken && window.repaint) Present(window);
}

// --- the cursor -----------------------------------------------------------------------------

void UpdateCursor(Window& window) {
    if (!window.sdlWindow || !window.shown || window.screensaver) return;  // XScreenSaver's cursor is its own
    window.cursor.Update(window.sdlWindow, window.presenter ? window.presenter->Picture() : desktop::Box{});
}

// --- full screen and the window's size ------------------------------------------------------

void ToggleFullscreen(Window& window) {
    const bool fullscreen = SDL_GetWindowFlags(window.sdlWindow) & SDL_WINDOW_FULLSCREEN;
    SDL_SetWindowFullscreen(window.sdlWindow, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    window.fitUntil.reset();
    UpdateCursor(window);
}

void FitToFrame(Window& window) {
    if (FitToItsFrame(window.sdlWindow, window.options.aspect)) {
        window.fitUntil.reset();
    } else if (Clock::now() >= *window.fitUntil) {
        window.fitUntil.reset();  // no frame, or none it tells of
    }
}

// --- the keyboard ---------------------------------------------------------------------------

void AddKeystroke(Window& window) {
    window.link->AddKeystroke();
    ++window.keystrokes;
}

void TakeScreenshot(Window& window) {
    std::string name;
    std::string error;
    if (captures::WriteScreenshot(window.program, window.frame, std::string(), name, error)) {
        Say(window.program, "saved " + name + "; at any size: " +
                                desktop::RerenderPicture(window.program, window.frame.number, window.options.aspect));
    } else {
        Complain(window.program, error);
    }
}

// Ctrl+Shift+F5's video: what there is to say about it, and the title that says it is under way.
void ReportRecording(Window& window) {
    for (const std::string& line : window.recording->TakeLines()) Say(window.program, line);
    const bool recording = window.recording->Recording();
    if (recording == window.titleRecording) return;
    window.titleRecording = recording;
    window.repaint = true;  // the mark in the bars comes or goes, even while no new frame does
    if (window.sdlWindow) {
        SDL_SetWindowTitle(window.sdlWindow,
                           recording ? (std::string(window.program) + " (recording)").c_str() : window.program);
    }
}

void HandleKey(Window& window, const SDL_KeyboardEvent& key) {
    ++window.keyPresses;
    // The measuring hook's line, with the key counted, goes out once the events at hand are handled.
    window.statsDue = Clock::time_point{};
    desktop::KeyPress press = PressOf(key);
    window.heldModifiers.AddTo(press);
    switch (desktop::ClassifyKey(press)) {
    case desktop::KeyAction::Keystroke:
        AddKeystroke(window);
        break;
    case desktop::KeyAction::ToggleFullscreen:
        ToggleFullscreen(window);
        break;
    case desktop::KeyAction::Screenshot:
        TakeScreenshot(window);
        break;
    case desktop::KeyAction::Record:
        if (window.recording) {
            window.recording->Toggle(std::time(nullptr));
            ReportRecording(window);
        }
        break;
    case desktop::KeyAction::None:
        break;
    }
}

// --- the window's events --------------------------------------------------------------------

void HandleWindowEvent(Window& window, const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        window.relayout = true;
        window.repaint = true;
        if (!window.screensaver) KeepWithin(window.sdlWindow, window.desktop, event.data1, event.data2);
        UpdateCursor(window);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        window.repaint = true;
        break;
    case SDL_WINDOWEVENT_ENTER:
        UpdateCursor(window);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        window.cursor.Left();
        break;
    default:
        break;
    }
}

void DisplaysChanged(Window& window) {
    window.desktop = DesktopBounds();
    if (window.sdlWindow && !window.screensaver) {
        SDL_SetWindowMaximumSize(window.sdlWindow, window.desktop.w, window.desktop.h);
    }
    window.relayout = true;
}

void HandleEvent(Window& window, const SDL_Event& event) {
    if (window.wakeEvent != 0 && event.type == window.wakeEvent) {
        window.link->wakePending.store(false);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        AddKeystroke(window);  // closing the window ends the program as a keystroke does
        break;
    case SDL_SYSWMEVENT:
        if (window.screensaver) {
            window.screensaver->Handle(event);
        } else {
            window.heldModifiers.Note(*event.syswm.msg);
        }
        break;
    case SDL_KEYDOWN:
        if (!window.screensaver) HandleKey(window, event.key);  // a hack's keys are XScreenSaver's
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(window, event.window);
        break;
    case SDL_MOUSEMOTION:
        UpdateCursor(window);
        break;
    case SDL_DISPLAYEVENT:
        DisplaysChanged(window);
        break;
    default:
        break;
    }
}

// --- the mode -------------------------------------------------------------------------------

void ShowOnTheScreen(Window& window) {
    // The mode's refreshes count from its first, which the engine noted as it set the mode.
    window.pace.Start(RefreshClock::time_point{std::chrono::nanoseconds(window.link->firstRefreshNanos.load())});
    window.shown = true;
    window.repaint = true;
    if (window.screensaver) return;  // XScreenSaver maps its window when it wants it seen
    SDL_ShowWindow(window.sdlWindow);
    SDL_RaiseWindow(window.sdlWindow);
    // The window manager's frame is known only once the window is on the screen; a window whose
    // frame does not fit gets a smaller size then.
    if (!window.options.fullscreen && window.options.windowWidth == 0) window.fitUntil = Clock::now() + kFrameWait;
    UpdateCursor(window);
}

// What is due after the events at hand: the mode's changes, the video's lines, the newest frame, the
// cursor and the measuring hook's line.
void Service(Window& window) {
    if (window.screensaver && !window.windowGone && window.screensaver->Gone()) {
        // XScreenSaver's window is gone: the program ends as with a keystroke, drawing nothing more.
        window.windowGone = true;
        window.link->AddKeystroke();
    }
    const int mode = window.link->mode.load();
    if (mode == kGraphicsMode && !window.shown && !window.closed) ShowOnTheScreen(window);
    if (mode == kTextMode && !window.closed) {
        CloseWindow(window);
        window.closed = true;
    }
    if (window.recording && (window.recording->Busy() || window.titleRecording)) ReportRecording(window);
    if (window.closed || !window.shown) return;
    if (window.fitUntil) FitToFrame(window);
    ShowFrames(window);
    const Clock::time_point now = Clock::now();
    window.cursor.Tick(now);
    if (window.stats->On() && now >= window.statsDue) WriteStats(window, now);
}

// How long the window may wait for events, in milliseconds (-1: until one comes).
int Timeout(const Window& window) {
    std::optional<Clock::time_point> next;
    const auto consider = [&](Clock::time_point time) { next = next ? std::min(*next, time) : time; };
    if (window.cursor.HideAt()) consider(*window.cursor.HideAt());
    if (window.fitUntil) consider(*window.fitUntil);
    if (window.stats->On()) consider(window.statsDue);
    if (window.recording && window.recording->Busy()) consider(Clock::now() + kRecordingPoll);
    if (window.screensaver) consider(Clock::now() + kScreensaverPoll);
    if (window.shown && !window.closed && Visible(window)) consider(window.pace.NextLook(Clock::now()));
    if (!next) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 1000));
}

// The window's presenter, as the plan says: SDL's renderer asked for vertical sync where the plan
// has it, else the window's surface.
bool OpenPresenter(Window& window, bool forcedDriver, const RendererReport& probe) {
    if (window.plan.path == PresentPath::WindowSurface) {
        window.presenter = MakePresenter<SurfacePresenter>(window);
        WriteFirstStats(window, probe, false);
        return true;
    }
    std::unique_ptr<RendererPresenter> renderer = MakePresenter<RendererPresenter>(window);
    if (!renderer->Open(window.plan.vsync)) return false;
    // A forced driver is what it is; only now is it known whether it is hardware.
    if (forcedDriver) window.plan = ChoosePresentation(window.options.vsync, true, renderer->Report());
    if (window.plan.vsync && !renderer->VsyncGranted() && window.options.vsync == desktop::VsyncChoice::On) {
        ComplainOnce(window, "the display offers no vertical sync here; frames are shown at 70.086 Hz");
    }
    WriteFirstStats(window, renderer->Report(), renderer->VsyncGranted());
    window.presenter = std::move(renderer);
    return true;
}

}  // namespace

bool OpenWindow(Window& window, bool forcedDriver, const RendererReport& probe) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    PlainSurface();
    window.plan = ChoosePresentation(window.options.vsync, forcedDriver, probe);
    window.desktop = DesktopBounds();
    const desktop::Box place = OpeningWindow(window.options, window.desktop);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (window.options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window.sdlWindow = SDL_CreateWindow(window.program, place.x, place.y, place.w, place.h, flags);
    if (!window.sdlWindow) {
        ComplainOnce(window, std::string("cannot open a window: ") + SDL_GetError());
        return false;
    }
    SDL_SetWindowMaximumSize(window.sdlWindow, window.desktop.w, window.desktop.h);
    window.heldModifiers.Listen();
    window.wakeEvent = SDL_RegisterEvents(1);
    if (window.wakeEvent == static_cast<Uint32>(-1)) window.wakeEvent = 0;
    if (window.wakeEvent != 0) window.link->wake = {PushWakeEvent, &window.wakeEvent};
    return OpenPresenter(window, forcedDriver, probe);
}

bool OpenScreensaver(Window& window, unsigned long id) {
    // No wake event: SDL wakes a thread waiting for events through an event sent to a window of
    // the program's, and a hack's window is XScreenSaver's, which may be gone by then (the failure
    // would end the program with Xlib's message as SDL closes). The hack's window looks instead.
    window.plan = PresentationPlan{};  // the window's surface: no GL, and no renderer of SDL's
    PlainSurface();
    window.desktop = DesktopBounds();
    window.screensaver = std::make_unique<ScreensaverWindow>();
    std::string error;
    window.sdlWindow = window.screensaver->Open(id, error);
    if (!window.sdlWindow) {
        ComplainOnce(window, error);
        return false;
    }
    window.presenter = MakePresenter<SurfacePresenter>(window);
    WriteFirstStats(window, RendererReport{}, false);
    return true;
}

void RunWindow(Window& window) {
    while (!window.link->engineDone.load()) {
        SDL_Event event;
        if (window.screensaver) {
            window.screensaver->Wait(Timeout(window));
            while (SDL_PollEvent(&event)) HandleEvent(window, event);
        } else if (SDL_WaitEventTimeout(&event, Timeout(window))) {
            HandleEvent(window, event);
            // What that wait brought in, without asking the window system again.
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) HandleEvent(window, event);
        }
        Service(window);
    }
    // The main program has ended: so does its video, with every frame it showed.
    if (window.recording) {
        window.recording->Finish();
        ReportRecording(window);
    }
}

void CloseWindow(Window& window) {
    if (window.stats->On() && window.sdlWindow && window.shown) WriteStats(window, Clock::now());
    window.presenter.reset();
    // What was sent to a window that XScreenSaver has destroyed fails now, not as SDL closes.
    if (window.screensaver) window.screensaver->Settle();
    if (window.sdlWindow) SDL_DestroyWindow(window.sdlWindow);
    window.sdlWindow = nullptr;
    if (window.screensaver) window.screensaver->Settle();
}

}  // namespace tunnel::sdl
