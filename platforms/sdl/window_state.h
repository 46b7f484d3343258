// What the window of a Linux program keeps (window.h), for the parts of the window that work on
// it: its hooks and links to the engine, the window system's window and the way it presents, what
// it shows and when, the cursor and the keys.
#pragma once

#include <SDL.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "desktop/desktop_options.h"
#include "desktop/engine_link.h"
#include "desktop/frame_mailbox.h"
#include "desktop/hook_file.h"
#include "desktop/picture_layout.h"
#include "desktop/presentation_pace.h"
#include "sdl/keys.h"
#include "sdl/presentation_choice.h"
#include "sdl/presenter.h"
#include "sdl/screensaver_window.h"
#include "sdl/window_cursor.h"
#include "window_captures/window_recording.h"

namespace tunnel::sdl {

using Clock = std::chrono::steady_clock;

struct Window {
    // Set before OpenWindow.
    const char* program = "";
    desktop::DesktopOptions options;
    desktop::EngineLink* link = nullptr;
    captures::WindowRecording* recording = nullptr;  // Ctrl+Shift+F5's videos, or none
    desktop::HookFile* stats = nullptr;              // the measuring hook's file (null or closed: none)

    // Kept by the window.
    SDL_Window* sdlWindow = nullptr;
    // XScreenSaver's window, when drawing into it: never shown, sized or named by the program.
    std::unique_ptr<ScreensaverWindow> screensaver;
    bool windowGone = false;  // XScreenSaver's window has been destroyed
    Uint32 wakeEvent = 0;     // SDL's event type that wakes the window (EngineLink::Wake); 0 for none
    PresentationPlan plan;
    std::unique_ptr<Presenter> presenter;

    bool shown = false;        // the graphics mode is set and the window is on the screen
    bool closed = false;       // the text mode is set: the window is gone
    bool repaint = false;      // the window lost what it showed (exposed, resized)
    bool relayout = true;      // where the picture goes may have changed
    desktop::ShownFrame frame;          // the frame on the display
    desktop::PresentationPace pace;     // when to look for the next
    long presents = 0;
    long framesPresented = 0;  // frames shown, each once
    long keyPresses = 0;       // key presses handled
    long keystrokes = 0;       // keystrokes put in the keyboard buffer, closing the window's included

    desktop::Box desktop;                        // all the displays: the window is kept within them
    std::optional<Clock::time_point> fitUntil;   // till when the frame's size may still arrive
    WindowCursor cursor;
    HeldModifiers heldModifiers;
    bool titleRecording = false;     // the title says a video is being recorded
    Clock::time_point statsDue;      // when the measuring hook's next line is
    std::string lastComplaint;       // said once
};

// Whether the window is on the screen to be seen: not hidden, minimised or gone.
bool Visible(const Window& window);

// Says the line on standard error (console.h), once: what fails at every frame is said at the first.
void ComplainOnce(Window& window, const std::string& line);

}  // namespace tunnel::sdl
