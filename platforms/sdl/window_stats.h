// The measuring hook: with TUNNEL_DESKTOP_STATS naming a file, the window writes a line a second
// there on what it and the engine did, and one as soon as it has handled a key press
// (scripts/measure-desktop.py and the desktop test read it).
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "desktop/picture_layout.h"
#include "engine_link.h"
#include "presentation_choice.h"

namespace tunnel::desktop {

// What the window has to tell at a line.
struct WindowFigures {
    long presents = 0;         // pictures sent to the display
    long framesPresented = 0;  // frames shown, each once
    long frame = 0;            // the number of the frame on the display
    int width = 0;             // the window's size
    int height = 0;
    Box picture;
    bool visible = false;
    bool cursorHidden = false;
    bool recording = false;
    long keyPresses = 0;  // key presses the window has handled
    long keystrokes = 0;  // keystrokes it has put in the keyboard buffer (closing the window too)
};

class WindowStats {
public:
    using Clock = std::chrono::steady_clock;

    WindowStats() = default;
    WindowStats(const WindowStats&) = delete;
    WindowStats& operator=(const WindowStats&) = delete;
    ~WindowStats();

    // Opens the file (an empty path: no hook) and writes its first line, on how the window presents.
    void Open(const std::string& path, const PresentationPlan& plan, const RendererReport& renderer, bool vsyncGranted);
    bool On() const { return file_ != nullptr; }
    // When the next line is due.
    Clock::time_point Next() const { return next_; }
    // The next line is due now; the lines a second go on a second after it.
    void WriteSoon() { next_ = Clock::time_point{}; }
    // A line; the engine's figures in `link` are taken, and start again from nothing.
    void Write(Clock::time_point now, const WindowFigures& figures, EngineLink& link);

private:
    std::FILE* file_ = nullptr;
    Clock::time_point next_;
};

}  // namespace tunnel::desktop
