// The window: opening it where it fits, showing the frames the engine leaves, the keyboard, full
// screen, the cursor, the screenshot key and the video's. Runs on the program's main thread.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "desktop/desktop_options.h"
#include "desktop/frame_mailbox.h"
#include "desktop/picture_layout.h"
#include "desktop/presentation_pace.h"
#include "engine_link.h"
#include "presentation_choice.h"
#include "presenters.h"
#include "screensaver_window.h"
#include "sdl_keys.h"
#include "window_cursor.h"
#include "window_stats.h"

namespace tunnel::desktop {

class DesktopWindow {
public:
    // statsPath: where the measuring hook writes (empty for nowhere).
    DesktopWindow(const char* program, const DesktopOptions& options, EngineLink& link, std::string statsPath);
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    ~DesktopWindow();

    // The window, hidden until the main program sets the graphics mode, and the way it presents:
    // forcedDriver when SDL_RENDER_DRIVER names a driver, probe what the default renderer is (see
    // NeedsProbe). False after a one-line message on standard error.
    bool Open(bool forcedDriver, const RendererReport& probe);
    // As an XScreenSaver hack: into the X window `id` (0: the root window), on its surface, at its
    // size. False after a one-line message on standard error.
    bool OpenScreensaver(unsigned long id);

    // Takes events and shows frames until the main program has ended.
    void Run();

private:
    using Clock = std::chrono::steady_clock;

    void Close();

    void Handle(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void HandleWindowEvent(const SDL_WindowEvent& event);
    void Service();
    int Timeout() const;

    void ShowWindow();
    void FitToFrame();
    void KeepWithinDesktop(int width, int height);
    bool Visible() const;

    void Present();
    // Ctrl+Shift+F5's video: what there is to say about it, and the title that says it is under way.
    void ReportRecording();

    void UpdateCursor();
    void WriteStats(Clock::time_point now);
    void Complain(const std::string& what);

    const char* program_;
    DesktopOptions options_;
    EngineLink& link_;
    std::string statsPath_;

    SDL_Window* window_ = nullptr;
    // XScreenSaver's window, when drawing into it: never shown, sized or named by the program.
    std::unique_ptr<ScreensaverWindow> screensaver_;
    bool windowGone_ = false;  // XScreenSaver's window has been destroyed
    PresentationPlan plan_;
    std::unique_ptr<Presenter> presenter_;

    bool shown_ = false;        // the graphics mode is set and the window is on the screen
    bool closed_ = false;       // the text mode is set: the window is gone
    bool repaint_ = false;      // the window lost what it showed (exposed, resized)
    bool relayout_ = true;      // where the picture goes may have changed
    ShownFrame frame_;          // the frame on the display
    PresentationPace pace_;     // when to look for the next
    long presents_ = 0;
    long framesPresented_ = 0;  // frames shown, each once
    long keyPresses_ = 0;       // key presses handled
    long keystrokes_ = 0;       // keystrokes put in the keyboard buffer, closing the window's included

    // The desktop: the window is kept within it.
    Box desktop_;
    std::optional<Clock::time_point> fitUntil_;  // till when the frame's size may still arrive

    WindowCursor cursor_;

    bool titleRecording_ = false;  // the title says a video is being recorded
    HeldModifiers heldModifiers_;

    WindowStats stats_;
    std::string lastComplaint_;
};

}  // namespace tunnel::desktop
