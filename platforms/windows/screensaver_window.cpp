#include "windows/screensaver_window.h"

#include <cstdlib>

#include "windows/dpi.h"
#include "windows/window_state.h"
#include "windows/window_stats.h"

namespace tunnel::windows {

namespace {

// How far the mouse may move, in pixels at 100 % scaling, before a screen saver ends.
constexpr int kSaverSlack = 4;

// A screen saver ends as a keystroke ends a program.
void EndSaver(Window& window) { window.link->AddKeystroke(); }

}  // namespace

HWND CreateSaverWindow(Window& window, const wchar_t* windowClass, const wchar_t* title) {
    return CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, windowClass, title, WS_POPUP, window.desktop.x,
                           window.desktop.y, window.desktop.w, window.desktop.h, nullptr, nullptr,
                           GetModuleHandleW(nullptr), &window);
}

HWND CreatePreviewWindow(Window& window, const wchar_t* windowClass, const wchar_t* title) {
    RECT inside{0, 0, 0, 0};
    GetClientRect(window.previewParent, &inside);
    return CreateWindowExW(0, windowClass, title, WS_CHILD | WS_VISIBLE, 0, 0, inside.right, inside.bottom,
                           window.previewParent, nullptr, GetModuleHandleW(nullptr), &window);
}

void StartSaver(Window& window) { GetCursorPos(&window.saverStart); }

void SaverInput(Window& window, const char* input) {
    EndSaver(window);
    WriteStats(window, input, "end");
}

void SaverMouseMoved(Window& window) {
    POINT at;
    GetCursorPos(&at);
    const int slack = MulDiv(kSaverSlack, static_cast<int>(WindowDpi(window.hwnd)), 96);
    const bool away = std::abs(at.x - window.saverStart.x) > slack || std::abs(at.y - window.saverStart.y) > slack;
    if (away) EndSaver(window);
    WriteStats(window, "mouse", away ? "end" : "none");
}

void SaverLostForeground(Window& window) {
    if (window.shown) EndSaver(window);
}

}  // namespace tunnel::windows
