#include "desktop_window.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dac_colour.h"
#include "display_connection.h"
#include "machine.h"
#include "refresh_clock.h"
#include "screenshot.h"

namespace tunnel::desktop {

namespace {

constexpr auto kCursorIdle = std::chrono::seconds(2);
// How long after the window is shown the window manager's frame may take to be known.
constexpr auto kFrameWait = std::chrono::seconds(1);
constexpr auto kStatsEvery = std::chrono::seconds(1);
// How long after a refresh of the mode the engine's frame is looked for: the engine has woken,
// copied the page and left it by then.
constexpr auto kFrameMargin = std::chrono::milliseconds(1);
// How often a video under way is looked at when nothing else wakes the window (minimised, say):
// for its lines on standard error and its title.
constexpr auto kRecordingPoll = std::chrono::milliseconds(100);

RendererReport Report(SDL_Renderer* renderer) {
    RendererReport report;
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) return report;
    report.created = true;
    report.name = info.name;
    report.accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    if (report.name.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
        // The renderer's context is current: GL_RENDERER names what rasterises.
        using GetString = const unsigned char* (*)(unsigned);
        constexpr unsigned kGlRenderer = 0x1F01;
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
            if (const unsigned char* text = get(kGlRenderer)) report.glRenderer = reinterpret_cast<const char*>(text);
        }
    }
    return report;
}

// What the default renderer is, made for a window of its own that is never shown.
RendererReport ProbeRenderer() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe) return {};
    SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, 0);
    const RendererReport report = Report(renderer);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(probe);
    return report;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// All the displays together: no window needs to be larger.
Box DesktopBounds() {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(i, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) continue;
        left = any ? std::min(left, bounds.x) : bounds.x;
        top = any ? std::min(top, bounds.y) : bounds.y;
        right = any ? std::max(right, bounds.x + bounds.w) : bounds.x + bounds.w;
        bottom = any ? std::max(bottom, bounds.y + bounds.h) : bounds.y + bounds.h;
        any = true;
    }
    if (!any) return {0, 0, kLargestWindowSide, kLargestWindowSide};  // nothing known: X's own limit
    return {left, top, right - left, bottom - top};
}

Box UsableBounds(int display) {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        return {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    if (SDL_GetDisplayBounds(display, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        return {bounds.x, bounds.y, bounds.w, bounds.h};
    }
    return {0, 0, 960, 720};
}

bool IsModifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

double Seconds(std::chrono::steady_clock::time_point time) {
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}

}  // namespace

RendererReport ProbeDefaultRenderer() {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        // What the driver has to say, it says again in the program if the program loads it.
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        std::string error;
        RendererReport report;
        if (StartVideo(error)) report = ProbeRenderer();
        const std::string answer = std::string(report.created ? "1" : "0") + (report.accelerated ? "1" : "0") + "\n" +
                                   report.name + "\n" + report.glRenderer + "\n";
        _exit(WriteAll(channel[1], answer) ? 0 : 1);
    }
    close(channel[1]);
    std::string answer;
    char buffer[512];
    for (;;) {
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A probe that crashed or said nothing has found no renderer worth using.
    RendererReport report;
    const std::size_t first = answer.find('\n');
    const std::size_t second = first == std::string::npos ? first : answer.find('\n', first + 1);
    const std::size_t third = second == std::string::npos ? second : answer.find('\n', second + 1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || third == std::string::npos || first != 2) return report;
    report.created = answer[0] == '1';
    report.accelerated = answer[1] == '1';
    report.name = answer.substr(first + 1, second - first - 1);
    report.glRenderer = answer.substr(second + 1, third - second - 1);
    return report;
}

DesktopWindow::DesktopWindow(const char* program, const DesktopOptions& options, EngineLink& link,
                             std::string statsPath)
    : program_(program), options_(options), link_(link), statsPath_(std::move(statsPath)) {}

DesktopWindow::~DesktopWindow() {
    Close();
    if (stats_) std::fclose(stats_);
}

void DesktopWindow::Complain(const std::string& what) {
    // Once, not once a frame.
    if (what == lastComplaint_) return;
    lastComplaint_ = what;
    std::fprintf(stderr, "%s: %s\n", program_, what.c_str());
}

bool DesktopWindow::Open(bool forcedDriver, const RendererReport& probe) {
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The window's surface as plain memory handed to the window system, not a texture that SDL
    // would draw with a renderer of its own (on a machine without a GPU, a software one).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    plan_ = ChoosePresentation(options_.vsync, forcedDriver, probe);
    rendererReport_ = probe;

    desktop_ = DesktopBounds();
    const Box usable = UsableBounds(0);
    Box size = options_.windowWidth > 0 ? Box{0, 0, options_.windowWidth, options_.windowHeight}
                                        : DefaultWindowSize(usable, Frame{}, options_.aspect);
    size.w = std::min(size.w, desktop_.w);
    size.h = std::min(size.h, desktop_.h);
    const Box place = CentredWindow(usable, Frame{}, size.w, size.h);
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(program_, place.x, place.y, size.w, size.h, flags);
    if (!window_) {
        Complain(std::string("cannot open a window: ") + SDL_GetError());
        return false;
    }
    SDL_SetWindowMaximumSize(window_, desktop_.w, desktop_.h);

    if (plan_.path == PresentPath::Renderer && !OpenRenderer(forcedDriver)) return false;

    if (!statsPath_.empty()) {
        stats_ = std::fopen(statsPath_.c_str(), "w");
        if (stats_) {
            if (plan_.path == PresentPath::WindowSurface) {
                std::fprintf(stats_, "path=surface renderer=%s gl=\"%s\" vsync=off\n",
                             rendererReport_.created ? rendererReport_.name.c_str() : "none",
                             rendererReport_.glRenderer.c_str());
            } else {
                std::fprintf(stats_, "path=renderer renderer=%s gl=\"%s\" vsync=%s\n", rendererReport_.name.c_str(),
                             rendererReport_.glRenderer.c_str(),
                             !plan_.vsync ? "off" : vsyncGranted_ ? "on" : "refused");
            }
            std::fflush(stats_);
        }
        nextStats_ = Clock::now();
    }
    return true;
}

bool DesktopWindow::OpenRenderer(bool forcedDriver) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        Complain(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    rendererReport_ = Report(renderer_);
    // A forced driver is what it is; only now is it known whether it is hardware.
    if (forcedDriver) plan_ = ChoosePresentation(options_.vsync, true, rendererReport_);
    SDL_RendererInfo info{};
    vsyncGranted_ = SDL_RenderSetVSync(renderer_, plan_.vsync ? 1 : 0) == 0 && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                    (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (plan_.vsync && !vsyncGranted_ && options_.vsync == VsyncChoice::On) {
        Complain("the display offers no vertical sync here; frames are shown at 70.086 Hz");
    }
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPageWidth,
                                 kPageHeight);
    textureFormat_ = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    if (!texture_ || !textureFormat_) {
        Complain(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    scaler_.SetShape(kPageWidth, kPageHeight, 4);
    return true;
}

void DesktopWindow::Close() {
    if (stats_ && window_ && shown_) WriteStats(Clock::now());
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (textureFormat_) SDL_FreeFormat(textureFormat_);
    if (window_) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    textureFormat_ = nullptr;
    window_ = nullptr;
    surface_ = nullptr;
}

void DesktopWindow::Run() {
    while (!link_.engineDone.load()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, Timeout())) {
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
    if (hideCursorAt_) consider(*hideCursorAt_);
    if (fitUntil_) consider(*fitUntil_);
    if (stats_) consider(nextStats_);
    if (link_.recording && link_.recording->Busy()) consider(Clock::now() + kRecordingPoll);
    if (shown_ && !closed_ && Visible()) {
        // The next refresh of the mode whose frame has not been looked for yet.
        const RefreshClock::time_point first{std::chrono::nanoseconds(link_.firstRefreshNanos.load())};
        consider(NextRefresh(first, Clock::now() - kFrameMargin) + kFrameMargin);
    }
    if (!next) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(wait, 0, 1000));
}

void DesktopWindow::Handle(const SDL_Event& event) {
    if (event.type == link_.wakeEvent) {
        link_.wakePending.store(false);
        return;
    }
    switch (event.type) {
    case SDL_QUIT:
        link_.AddKeystroke();  // closing the window ends the program as a keystroke does
        break;
    case SDL_KEYDOWN:
        HandleKey(event.key);
        break;
    case SDL_WINDOWEVENT:
        HandleWindowEvent(event.window);
        break;
    case SDL_MOUSEMOTION:
        UpdateCursor();
        break;
    case SDL_DISPLAYEVENT:
        desktop_ = DesktopBounds();
        if (window_) SDL_SetWindowMaximumSize(window_, desktop_.w, desktop_.h);
        layoutStale_ = true;
        break;
    default:
        break;
    }
}

void DesktopWindow::HandleKey(const SDL_KeyboardEvent& key) {
    KeyPress press;
    press.modifier = IsModifier(key.keysym.sym);
    press.enter = key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER;
    press.f5 = key.keysym.sym == SDLK_F5;
    press.alt = (key.keysym.mod & KMOD_ALT) != 0;
    press.ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    press.shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    press.repeat = key.repeat != 0;
    switch (ClassifyKey(press)) {
    case KeyAction::Keystroke:
        link_.AddKeystroke();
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
        TakeScreenshot();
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
        layoutStale_ = true;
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
        hideCursorAt_.reset();
        break;
    default:
        break;
    }
}

// A window larger than all the displays together shows nothing more, but would cost memory and
// time in proportion to its size: it is brought back to the desktop's size, as a window manager
// does with the largest size the window asks for.
void DesktopWindow::KeepWithinDesktop(int width, int height) {
    if (!window_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN)) return;
    if (width <= desktop_.w && height <= desktop_.h) return;
    SDL_SetWindowSize(window_, std::min(width, desktop_.w), std::min(height, desktop_.h));
}

void DesktopWindow::Service() {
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
        if (link_.frames.TakeNewer(frame_)) {
            Present();
            FrameShown();
        } else if (repaint_) {
            Present();
        }
    }

    const Clock::time_point now = Clock::now();
    if (hideCursorAt_ && now >= *hideCursorAt_) {
        hideCursorAt_.reset();
        SDL_ShowCursor(SDL_DISABLE);
        cursorHidden_ = true;
    }
    if (stats_ && now >= nextStats_) WriteStats(now);
}

bool DesktopWindow::Visible() const {
    return window_ && !(SDL_GetWindowFlags(window_) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void DesktopWindow::ShowWindow() {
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
    int top = 0, left = 0, bottom = 0, right = 0;
    const bool known = SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
                       (top | left | bottom | right) != 0;
    if (!known) {
        if (Clock::now() >= *fitUntil_) fitUntil_.reset();  // no frame, or none it tells of
        return;
    }
    fitUntil_.reset();
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) return;
    const Frame frame{top, left, bottom, right};
    const int display = std::max(SDL_GetWindowDisplayIndex(window_), 0);
    const Box usable = UsableBounds(display);
    const Box size = DefaultWindowSize(usable, frame, options_.aspect);
    int width = 0, height = 0;
    SDL_GetWindowSize(window_, &width, &height);
    if (size.w == width && size.h == height) return;
    SDL_SetWindowSize(window_, size.w, size.h);
    const Box place = CentredWindow(usable, frame, size.w, size.h);
    SDL_SetWindowPosition(window_, place.x, place.y);
}

void DesktopWindow::MapColours(const SDL_PixelFormat* format) {
    if (coloursValid_ && mappedFormat_ == format->format && mappedPalette_ == frame_.palette) return;
    for (int i = 0; i < 256; ++i) {
        colours_[i] = SDL_MapRGB(format, WidenDacComponent(frame_.palette[3 * i]),
                                 WidenDacComponent(frame_.palette[3 * i + 1]),
                                 WidenDacComponent(frame_.palette[3 * i + 2]));
    }
    mappedPalette_ = frame_.palette;
    mappedFormat_ = format->format;
    coloursValid_ = true;
}

// The picture in an output of width x height, never larger than the desktop: a window larger than
// that shows it in its middle.
Box DesktopWindow::PlacePicture(int width, int height) const {
    const int areaWidth = std::min(width, desktop_.w);
    const int areaHeight = std::min(height, desktop_.h);
    Box box = PictureBox(std::max(areaWidth, 1), std::max(areaHeight, 1), options_.scale, options_.aspect);
    box.x += (width - areaWidth) / 2;
    box.y += (height - areaHeight) / 2;
    return box;
}

void DesktopWindow::Present() {
    const bool presented = plan_.path == PresentPath::WindowSurface ? PresentOnSurface() : PresentWithRenderer();
    if (!presented) return;
    ++presents_;
    repaint_ = false;
}

bool DesktopWindow::PresentOnSurface() {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        Complain(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    if (layoutStale_ || surface != surface_ || surface->w != surfaceWidth_ || surface->h != surfaceHeight_) {
        surface_ = surface;
        surfaceWidth_ = surface->w;
        surfaceHeight_ = surface->h;
        picture_ = PlacePicture(surface->w, surface->h);
        scaler_.SetShape(picture_.w, picture_.h, surface->format->BytesPerPixel);
        // The bars: written now, once for this size.
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        layoutStale_ = false;
        fullUpdate_ = true;
    }
    if (repaint_) fullUpdate_ = true;
    MapColours(surface->format);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        Complain(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    const int bytesPerPixel = surface->format->BytesPerPixel;
    std::uint8_t* first = static_cast<std::uint8_t*>(surface->pixels) +
                          static_cast<long>(picture_.y) * surface->pitch + picture_.x * bytesPerPixel;
    scaler_.Draw(frame_.pixels.data(), colours_, first, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect rect{picture_.x, picture_.y, picture_.w, picture_.h};
    const int result = fullUpdate_ ? SDL_UpdateWindowSurface(window_) : SDL_UpdateWindowSurfaceRects(window_, &rect, 1);
    if (result != 0) {
        Complain(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    fullUpdate_ = false;
    return true;
}

bool DesktopWindow::PresentWithRenderer() {
    MapColours(textureFormat_);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        Complain(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    scaler_.Draw(frame_.pixels.data(), colours_, static_cast<std::uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(texture_);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    picture_ = PlacePicture(std::max(width, 1), std::max(height, 1));
    const SDL_Rect rect{picture_.x, picture_.y, picture_.w, picture_.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    SDL_RenderPresent(renderer_);  // with vertical sync, waits for the display's refresh
    return true;
}

void DesktopWindow::FrameShown() {
    // frame_ is now on the display: its pixels, its palette and its number.
    ++framesPresented_;
}

void DesktopWindow::TakeScreenshot() {
    std::string name;
    std::string error;
    if (WriteScreenshot(program_, frame_, std::string(), name, error)) {
        std::fprintf(stderr, "%s: saved %s\n", program_, name.c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", program_, error.c_str());
    }
}

void DesktopWindow::ReportRecording() {
    for (const std::string& line : link_.recording->TakeLines()) std::fprintf(stderr, "%s: %s\n", program_, line.c_str());
    const bool recording = link_.recording->Recording();
    if (recording == titleRecording_) return;
    titleRecording_ = recording;
    if (window_) SDL_SetWindowTitle(window_, recording ? (std::string(program_) + " (recording)").c_str() : program_);
}

// In full screen the cursor is hidden. In a window it shows when the mouse moves, and hides after
// two seconds without motion over the picture.
void DesktopWindow::UpdateCursor() {
    if (!window_ || !shown_) return;
    if (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) {
        hideCursorAt_.reset();
        if (!cursorHidden_) SDL_ShowCursor(SDL_DISABLE);
        cursorHidden_ = true;
        return;
    }
    if (cursorHidden_) SDL_ShowCursor(SDL_ENABLE);
    cursorHidden_ = false;
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    const bool overPicture = SDL_GetMouseFocus() == window_ && x >= picture_.x && x < picture_.x + picture_.w &&
                             y >= picture_.y && y < picture_.y + picture_.h;
    if (overPicture) {
        hideCursorAt_ = Clock::now() + kCursorIdle;
    } else {
        hideCursorAt_.reset();
    }
}

void DesktopWindow::WriteStats(Clock::time_point now) {
    // (The total and the count are taken a moment apart: a hand-over between them moves the mean by
    // a seventieth at most.)
    const long long handOverTotal = link_.handOverTotal.exchange(0);
    const long handOvers = link_.handOvers.exchange(0);
    const long drawn = link_.framesDrawn.load();
    const double drawnAt = static_cast<double>(link_.newestFrameNanos.load()) * 1e-9;
    int width = 0, height = 0;
    if (window_) SDL_GetWindowSize(window_, &width, &height);
    std::fprintf(stats_,
                 "t=%.6f drawn=%ld drawn_t=%.6f presents=%ld shown=%ld frame=%ld window=%dx%d picture=%dx%d+%d+%d "
                 "visible=%d cursor=%s recording=%d handover_max_us=%.1f handover_mean_us=%.1f waking_max_us=%.1f "
                 "missed=%ld\n",
                 Seconds(now), drawn, drawnAt, presents_, framesPresented_, frame_.number, width, height, picture_.w,
                 picture_.h, picture_.x, picture_.y, Visible() ? 1 : 0, cursorHidden_ ? "hidden" : "shown",
                 titleRecording_ ? 1 : 0, static_cast<double>(link_.longestHandOver.exchange(0)) * 1e-3,
                 static_cast<double>(handOverTotal) * 1e-3 / static_cast<double>(std::max(handOvers, 1L)),
                 static_cast<double>(link_.latestWaking.exchange(0)) * 1e-3, link_.missedRetraces.load());
    std::fflush(stats_);
    nextStats_ += kStatsEvery;
    if (nextStats_ <= now) nextStats_ = now + kStatsEvery;
}

}  // namespace tunnel::desktop
