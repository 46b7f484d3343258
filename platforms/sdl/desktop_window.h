// The window: opening it where it fits, showing the frames the engine leaves, the keyboard,
// full screen, the cursor, the screenshot key and the video's. Runs on the program's main thread.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "desktop_options.h"
#include "engine_link.h"
#include "frame_mailbox.h"
#include "picture_layout.h"
#include "picture_scaler.h"
#include "presentation_choice.h"

namespace tunnel::desktop {

// What the default renderer is, asked in a process of its own before the program starts its own
// video: a program that then presents on the window's surface loads no GL driver (a software one
// keeps a thread for each core and tens of megabytes), and a driver that fails cannot take the
// program with it.
RendererReport ProbeDefaultRenderer();

class DesktopWindow {
public:
    // statsPath: where to write a line a second on what the window does (the measuring hook;
    // empty for none).
    DesktopWindow(const char* program, const DesktopOptions& options, EngineLink& link, std::string statsPath);
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    ~DesktopWindow();

    // The window, hidden until the main program sets the graphics mode, and the way it presents:
    // forcedDriver when SDL_RENDER_DRIVER names a driver, probe what the default renderer is (see
    // NeedsProbe). False after a one-line message on standard error.
    bool Open(bool forcedDriver, const RendererReport& probe);

    // Takes events and shows frames until the main program has ended.
    void Run();

private:
    using Clock = std::chrono::steady_clock;

    bool OpenRenderer(bool forcedDriver);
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

    void MapColours(const SDL_PixelFormat* format);
    Box PlacePicture(int width, int height) const;
    void Present();
    bool PresentOnSurface();
    bool PresentWithRenderer();
    // Every frame the display shows passes here, once, right after it was presented.
    void FrameShown();
    void TakeScreenshot();
    // Ctrl+Alt+F5's video: what there is to say about it, and the title that says it is under way.
    void ReportRecording();

    void UpdateCursor();
    void WriteStats(Clock::time_point now);
    void Complain(const std::string& what);

    const char* program_;
    DesktopOptions options_;
    EngineLink& link_;

    SDL_Window* window_ = nullptr;
    PresentationPlan plan_;
    RendererReport rendererReport_;
    bool vsyncGranted_ = false;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_PixelFormat* textureFormat_ = nullptr;

    bool shown_ = false;        // the graphics mode is set and the window is on the screen
    bool closed_ = false;       // the text mode is set: the window is gone
    bool repaint_ = false;      // the window lost what it showed (exposed, resized)
    ShownFrame frame_;          // the frame on the display
    long presents_ = 0;
    long framesPresented_ = 0;  // frames shown, each once

    // The window's surface, and the picture in it.
    SDL_Surface* surface_ = nullptr;
    int surfaceWidth_ = 0;
    int surfaceHeight_ = 0;
    bool layoutStale_ = true;
    bool fullUpdate_ = true;
    Box picture_;
    PictureScaler scaler_;
    std::uint32_t colours_[256] = {};
    std::array<std::uint8_t, kPaletteBytes> mappedPalette_{};
    bool coloursValid_ = false;
    std::uint32_t mappedFormat_ = 0;

    // The desktop: the window is kept within it.
    Box desktop_;
    std::optional<Clock::time_point> fitUntil_;  // till when the frame's size may still arrive

    // The cursor hides over the picture after two seconds without motion.
    std::optional<Clock::time_point> hideCursorAt_;
    bool cursorHidden_ = false;

    bool titleRecording_ = false;  // the title says a video is being recorded

    std::FILE* stats_ = nullptr;
    std::string statsPath_;
    Clock::time_point nextStats_;
    std::string lastComplaint_;
};

}  // namespace tunnel::desktop
