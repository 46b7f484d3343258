// What the window of a Windows program keeps (window.h), for the parts of the window that work on
// it: its role, its links to the engine and its hooks, the window and its place, the picture's
// surface, what it shows, the cursor and the screen saver's start.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "desktop/desktop_options.h"
#include "desktop/engine_link.h"
#include "desktop/frame_mailbox.h"
#include "desktop/hook_file.h"
#include "desktop/picture_layout.h"
#include "desktop/picture_scaler.h"
#include "vga_mode.h"
#include "windows/console.h"
#include "windows/screenshot.h"

namespace tunnel::windows {

// The picture's pixels: a DIB section of the picture's size, the scaler that fills it and the
// palette as its pixel values.
struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    desktop::PictureScaler scaler;
    long frame = -1;  // the number of the frame drawn into it, -1 for none
    std::array<std::uint8_t, kPaletteBytes> palette{};
    std::uint32_t colours[kPaletteEntries] = {};
    bool coloursMade = false;
};

enum class WindowRole {
    Program,  // the window of the .exe
    Saver,    // the .scr's /s: the whole screen, the picture on the primary monitor
    Preview,  // the .scr's /p: a child of the window given
};

struct Window {
    // Set before OpenWindow.
    const char* program = "";
    WindowRole role = WindowRole::Program;
    desktop::DesktopOptions options;
    HWND previewParent = nullptr;  // the preview's window
    desktop::EngineLink* link = nullptr;
    Console* console = nullptr;
    // The measuring hook: its file (null or closed: none), and the frame it holds, of which it
    // writes a line once that frame is on the screen.
    desktop::HookFile* stats = nullptr;
    long holdFrame = 0;
    const char* timerKind = "";

    // Kept by the window.
    HWND hwnd = nullptr;
    bool shown = false;      // the graphics mode is set and the window is on the screen
    bool hidden = false;     // the text mode is set: the window is gone from the screen
    bool destroyed = false;  // the window is no more (a preview whose window was closed)
    bool fullscreen = false;
    WINDOWPLACEMENT placement{};  // where the window was before full screen
    desktop::Box desktop;         // all the monitors together
    desktop::ShownFrame frame;    // the frame on the display
    Surface surface;
    desktop::Box picture;         // where the picture is in the window
    int width = 0;                // the window's inside when the picture was placed
    int height = 0;
    long presents = 0;
    long framesPresented = 0;  // frames shown, each once
    bool firstFrameTold = false;
    bool cursorHidden = false;
    bool tracking = false;  // TrackMouseEvent is watching for the mouse to leave
    POINT lastMouse{-1, -1};
    POINT saverStart{0, 0};  // where the mouse was when the screen saver began
    PngWriter png;
    std::string lastComplaint;  // said once
};

// Whether the window is on the screen to be seen: shown, not hidden, minimised or gone.
bool Visible(const Window& window);

// Says the line on standard error (console.h), once: what fails at every frame is said at the first.
void ComplainOnce(Window& window, const std::string& line);

}  // namespace tunnel::windows
