// The window of a Windows program, on the program's main thread: opening it where it fits, showing
// the frames the engine leaves, the keyboard, full screen, the cursor and the screenshot key. As a
// screen saver it is the whole screen, or the inside of the preview window it is given.
//
// Each frame is drawn with the desktop's own scaler (desktop/picture_scaler.h) into a 32-bit DIB
// section of the picture's size, the page through the palette with sharp pixels, and copied into
// the window with BitBlt; the black bars around it are painted only when the window is laid out
// again or repainted.
#pragma once

#include <windows.h>

#include <array>
#include <cstdint>
#include <string>

#include "console.h"
#include "desktop/desktop_options.h"
#include "desktop/frame_mailbox.h"
#include "desktop/picture_layout.h"
#include "desktop/picture_scaler.h"
#include "engine_link.h"
#include "hook_file.h"
#include "screenshot.h"
#include "vga_mode.h"

namespace tunnel::windows {

enum class WindowRole {
    Program,  // the window of the .exe
    Saver,    // the .scr's /s: the whole screen, the picture on the primary monitor
    Preview,  // the .scr's /p: a child of the window given
};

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

struct Window {
    // Set before OpenWindow.
    const char* program = "";
    WindowRole role = WindowRole::Program;
    desktop::DesktopOptions options;
    HWND previewParent = nullptr;  // the preview's window
    EngineLink* link = nullptr;
    Console* console = nullptr;
    // The measuring hook: its file (nullptr or closed: none), and the frame it holds, of which it
    // writes a line once that frame is on the screen.
    HookFile* stats = nullptr;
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

// Opens the window, hidden until the main program sets the graphics mode (a preview shows at once,
// black). False with `error` set to one line.
bool OpenWindow(Window& window, std::string& error);

// Takes messages and shows frames until the engine's thread has ended.
void RunWindow(HANDLE engine);

// Writes one line of the measuring hook, with the event's name first if there is one, and what it
// did.
void WriteStats(Window& window, const char* event = nullptr, const char* action = nullptr);

void CloseWindow(Window& window);

}  // namespace tunnel::windows
