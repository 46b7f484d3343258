#include "desktop_window.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "desktop/presentation_pace.h"
#include "display_connection.h"
#include "display_geometry.h"
#include "machine.h"
#include "screenshot.h"
#include "sdl_keys.h"
#include "window_cursor.h"

namespace tunnel::desktop {

namespace {

// How long after the window is shown the window manager's frame may take to be known.
constexpr auto kFrameWait = std::chrono::seconds(1);
// How often a video under way is looked at when nothing else wakes the window (minimised, say):
// for its lines on standard error and its title.
constexpr auto kRecordingPoll = std::chrono::milliseconds(100);
// How often a hack's window looks at least whether the main program has ended.
constexpr auto kScreensaverPoll = std::chrono::milliseconds(10);

}  // namespace

DesktopWindow::DesktopWindow(const char* program, const DesktopOptions& options, EngineLink& link,
                             std::string statsPath)
    : program_(program), options_(options), link_(link), statsPath_(std::move(statsPath)) {}

DesktopWindow::~DesktopWindow() { Close(); }

void DesktopWindow::Complain(const std::string& what) {
    // Once, not once a frame.
    if (what == lastComplaint_) return;
    lastComplaint_ = what;
    std::fprintf(stderr, "%s: %s\n", program_, what.c_str());
}

namespace {

void PlainSurface() {
    // The window's surface as plain memory handed to the window system, not a texture that SDL
    // would draw with a renderer of its own (on a machine without a GPU, a software one).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

}  // namespace

bool DesktopWindow::Open(bool forcedDriver, const RendererReport& probe) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    PlainSurface();

    plan_ = ChoosePresentation(options_.vsync, forcedDriver, probe);

    desktop_ = DesktopBounds();
    const Box place = OpeningWindow(options_, desktop_);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(program_, place.x, place.y, place.w, place.h, flags);
    if (!window_) {
        Complain(std::string("cannot open a window: ") + SDL_GetError());
        return false;
    }
    SDL_SetWindowMaximumSize(window_, desktop_.w, desktop_.h);
    heldModifiers_.Listen();

    auto placePicture = [this](int width, int height) { return PictureInOutput(width, height, desktop_, options_); };
    auto complain = [this](const std::string& what) { Complain(what); };
    if (plan_.path == PresentPath::WindowSurface) {
        presenter_ = std::make_unique<SurfacePresenter>(window_, placePicture, complain);
        stats_.Open(statsPath_, plan_, probe, false);
        return true;
    }
    auto renderer = std::make_unique<RendererPresenter>(window_, placePicture, complain);
    if (!renderer->Open(plan_.vsync)) return false;
    // A forced driver is what it is; only now is it known whether it is hardware.
    if (forcedDriver) plan_ = ChoosePresentation(options_.vsync, true, renderer->Report());
    if (plan_.vsync && !renderer->VsyncGranted() && options_.vsync == VsyncChoice::On) {
        Complain("the display offers no vertical sync here; frames are shown at 70.086 Hz");
    }
    stats_.Open(statsPath_, plan_, renderer->Report(), renderer->VsyncGranted());
    presenter_ = std::move(renderer);
    return true;
}

bool DesktopWindow::OpenScreensaver(unsigned long id) {
    plan_ = PresentationPlan{};  // the window's surface: no GL, and no renderer of SDL's
    PlainSurface();
    desktop_ = DesktopBounds();
    screensaver_ = std::make_unique<ScreensaverWindow>();
    std::string error;
    window_ = screensaver_->Open(id, error);
    if (!window_) {
        Complain(error);
        return false;
    }
    auto placePicture = [this](int width, int height) { return PictureInOutput(width, height, desktop_, options_); };
    auto complain = [this](const std::string& what) { Complain(what); };
    presenter_ = std::make_unique<SurfacePresenter>(window_, placePicture, complain);
    stats_.Open(statsPath_, plan_, RendererReport{}, false);
    return true;
}

void DesktopWindow::Close() {
    if (stats_.On() && window_ && shown_) WriteStats(Clock::now());
    presenter_.reset();
    // What was sent to a window that XScreenSaver has destroyed fails now, not as SDL closes.
    if (screensaver_) screensaver_->Settle();
    if (window_) SDL_DestroyWindow(window_);
    window_ = nullptr;
    if (screensaver_) screensaver_->Settle();
}

void DesktopWindow::Run() {
    while (!link_.engineDone.load()) {
        SDL_Event event;
        if (screensaver_) {
            screensaver_->Wait(Timeout());
            while (SDL_PollEvent(&event)) Handle(event);
        } else if (SDL_WaitEventTimeout(&event, Timeout())) {
            Handle(event);
            // What that wait brought in, without asking the window system again.
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) Handle(event);
        }
        Service();
    }
    // The main program has ended: so does its video, with every frame it showed.
    if (link_.recording) {
        link_.recording->Finish();
        ReportRecording();
    }
}

int DesktopWindow::Timeout() const {
    std::optional<Clock::time_point> next;
    const auto consider = [&](Clock::time_point time) { next = next ? std::min(*next, time) : time; };
    if (cursor_.HideAt()) consider(*cursor_.HideAt());
    if (fitUntil_) consider(*fitUntil_);
    if (stats_.On()) consider(stats_.Next());
    if (link_.recording && link_.recording->Busy()) consider(Clock::now() + kRecordingPoll);
    // Nothing wakes a hack's window when the main program ends: it looks (engine_link.h).
    if (screensaver_) consider(Clock::now() + kScreensaverPoll);
    if (shown_ && !closed_ && Visible()) {
        consider(pace_.NextLook(Clock::now()));
    }
    if (!next) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 1000));
}

void DesktopWindow::Handle(const SDL_Event& event) {
    if (link_.wakeEvent != 0 && event.type == link_.wakeEvent) {
        link_.wakePending.store(false);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        link_.AddKeystroke();  // closing the window ends the program as a keystroke does
        ++keystrokes_;
        break;
    case SDL_SYSWMEVENT:
        if (screensaver_) {
            screensaver_->Handle(event);
        } else {
            heldModifiers_.Note(*event.syswm.msg);
        }
        break;
    case SDL_KEYDOWN:
        if (!screensaver_) HandleKey(event.key);  // a hack's keys are XScreenSaver's
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window);
        break;
    case SDL_MOUSEMOTION:
        UpdateCursor();
        break;
    case SDL_DISPLAYEVENT:
        desktop_ = DesktopBounds();
        if (window_ && !screensaver_) SDL_SetWindowMaximumSize(window_, desktop_.w, desktop_.h);
        relayout_ = true;
        break;
    default:
        break;
    }
}

void DesktopWindow::HandleKey(const SDL_KeyboardEvent& key) {
    ++keyPresses_;
    // The measuring hook's line, with the key counted, goes out once the events at hand are handled.
    stats_.WriteSoon();
    KeyPress press = PressOf(key);
    heldModifiers_.AddTo(press);
    switch (ClassifyKey(press)) {
    case KeyAction::Keystroke:
        link_.AddKeystroke();
        ++keystrokes_;
        break;
    case KeyAction::ToggleFullscreen:
        if (window_) {
            const bool fullscreen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
            SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            fitUntil_.reset();
            UpdateCursor();
        }
        break;
    case KeyAction::Screenshot:
        TakeScreenshot(program_, frame_, options_.aspect);
        break;
    case KeyAction::Record:
        if (link_.recording) {
            link_.recording->Toggle(std::time(nullptr));
            ReportRecording();
        }
        break;
    case KeyAction::None:
        break;
    }
}

void DesktopWindow::HandleWindowEvent(const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        relayout_ = true;
        repaint_ = true;
        KeepWithinDesktop(event.data1, event.data2);
        UpdateCursor();
        break;
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_RESTORED:
        repaint_ = true;
        break;
    case SDL_WINDOWEVENT_ENTER:
        UpdateCursor();
        break;
    case SDL_WINDOWEVENT_LEAVE:
        cursor_.Left();
        break;
    default:
        break;
    }
}

void DesktopWindow::KeepWithinDesktop(int width, int height) {
    if (window_ && !screensaver_) KeepWithin(window_, desktop_, width, height);
}

void DesktopWindow::Service() {
    if (screensaver_ && !windowGone_ && screensaver_->Gone()) {
        // XScreenSaver's window is gone: the program ends as with a keystroke, drawing nothing more.
        windowGone_ = true;
        link_.AddKeystroke();
    }
    const int mode = link_.mode.load();
    if (mode == kGraphicsMode && !shown_ && !closed_) ShowWindow();
    if (mode == kTextMode && !closed_) {
        Close();
        closed_ = true;
    }
    if (link_.recording && (link_.recording->Busy() || titleRecording_)) ReportRecording();
    if (closed_ || !shown_) return;
    if (fitUntil_) FitToFrame();

    if (Visible()) {
        pace_.Looked(Clock::now());
        const bool taken = ShowNewest(link_.frames, frame_, [this] {
            Present();
            ++framesPresented_;  // frame_ is on the display now
        });
        if (!taken && repaint_) Present();
    }

    const Clock::time_point now = Clock::now();
    cursor_.Tick(now);
    if (stats_.On() && now >= stats_.Next()) WriteStats(now);
}

bool DesktopWindow::Visible() const {
    return window_ && !windowGone_ && !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void DesktopWindow::ShowWindow() {
    // The mode's refreshes count from its first, which the engine noted as it set the mode.
    pace_.Start(RefreshClock::time_point{std::chrono::nanoseconds(link_.firstRefreshNanos.load())});
    if (screensaver_) {
        // XScreenSaver maps its window when it wants it seen.
        shown_ = true;
        repaint_ = true;
        return;
    }
    SDL_ShowWindow(window_);
    SDL_RaiseWindow(window_);
    shown_ = true;
    repaint_ = true;
    // The window manager's frame is known only once the window is on the screen; a window whose
    // frame does not fit gets a smaller size then.
    if (!options_.fullscreen && options_.windowWidth == 0) fitUntil_ = Clock::now() + kFrameWait;
    UpdateCursor();
}

void DesktopWindow::FitToFrame() {
    if (FitToItsFrame(window_, options_.aspect)) {
        fitUntil_.reset();
    } else if (Clock::now() >= *fitUntil_) {
        fitUntil_.reset();  // no frame, or none it tells of
    }
}

void DesktopWindow::Present() {
    // In full screen a recording under way is marked in the bars; the video takes its frames from
    // the engine, never from the window.
    presenter_->SetMark(titleRecording_ && window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN));
    if (!presenter_->Present(frame_, repaint_, relayout_)) return;
    ++presents_;
    repaint_ = false;
    relayout_ = false;
}

void DesktopWindow::ReportRecording() {
    for (const std::string& line : link_.recording->TakeLines()) std::fprintf(stderr, "%s: %s\n", program_, line.c_str());
    const bool recording = link_.recording->Recording();
    if (recording == titleRecording_) return;
    titleRecording_ = recording;
    repaint_ = true;  // the mark in the bars comes or goes, even while no new frame does
    if (window_) SDL_SetWindowTitle(window_, recording ? (std::string(program_) + " (recording)").c_str() : program_);
}

void DesktopWindow::UpdateCursor() {
    if (!window_ || !shown_ || screensaver_) return;  // XScreenSaver's cursor is its own
    cursor_.Update(window_, presenter_ ? presenter_->Picture() : Box{});
}

void DesktopWindow::WriteStats(Clock::time_point now) {
    WindowFigures figures;
    figures.presents = presents_;
    figures.framesPresented = framesPresented_;
    figures.frame = frame_.number;
    if (window_) SDL_GetWindowSize(window_, &figures.width, &figures.height);
    if (presenter_) figures.picture = presenter_->Picture();
    figures.visible = Visible();
    figures.cursorHidden = cursor_.Hidden();
    figures.recording = titleRecording_;
    figures.keyPresses = keyPresses_;
    figures.keystrokes = keystrokes_;
    stats_.Write(now, figures, link_);
}

}  // namespace tunnel::desktop
