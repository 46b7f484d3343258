#include "windows/window_cursor.h"

#include "desktop/picture_layout.h"
#include "windows/window_state.h"

namespace tunnel::windows {

namespace {

constexpr UINT kCursorIdleMs = 2000;

bool CursorOverInside(const Window& window) {
    POINT at;
    if (!GetCursorPos(&at) || WindowFromPoint(at) != window.hwnd) return false;
    ScreenToClient(window.hwnd, &at);
    RECT client;
    GetClientRect(window.hwnd, &client);
    return PtInRect(&client, at) != 0;
}

void SetCursorHidden(Window& window, bool hidden) {
    window.cursorHidden = hidden;
    if (CursorOverInside(window)) SetCursor(hidden ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
}

}  // namespace

void UpdateCursor(Window& window, bool moved) {
    if (window.role == WindowRole::Preview) return;
    if (window.fullscreen || window.role == WindowRole::Saver) {
        KillTimer(window.hwnd, kCursorTimer);
        SetCursorHidden(window, true);
        return;
    }
    if (moved || window.cursorHidden) SetCursorHidden(window, false);
    POINT at;
    GetCursorPos(&at);
    ScreenToClient(window.hwnd, &at);
    const desktop::Box& p = window.picture;
    const bool overPicture = CursorOverInside(window) && at.x >= p.x && at.x < p.x + p.w && at.y >= p.y &&
                             at.y < p.y + p.h;
    if (overPicture) {
        SetTimer(window.hwnd, kCursorTimer, kCursorIdleMs, nullptr);
    } else {
        KillTimer(window.hwnd, kCursorTimer);
    }
}

void MouseMoved(Window& window) {
    POINT at;
    GetCursorPos(&at);
    // Windows also says the mouse moved when a window moved under it, or appeared.
    if (at.x == window.lastMouse.x && at.y == window.lastMouse.y) return;
    window.lastMouse = at;
    if (!window.tracking) {
        TRACKMOUSEEVENT track{};
        track.cbSize = sizeof track;
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = window.hwnd;
        window.tracking = TrackMouseEvent(&track) != 0;
    }
    UpdateCursor(window, true);
}

void MouseLeft(Window& window) {
    window.tracking = false;
    window.lastMouse = {-1, -1};
    KillTimer(window.hwnd, kCursorTimer);
}

void CursorIdle(Window& window) {
    KillTimer(window.hwnd, kCursorTimer);
    SetCursorHidden(window, true);
}

bool SetWindowCursor(const Window& window) {
    if (window.role == WindowRole::Preview) return false;
    SetCursor(window.cursorHidden ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
    return true;
}

}  // namespace tunnel::windows
