#include "windows/display_geometry.h"

#include <algorithm>

#include "windows/dpi.h"
#include "windows/window_cursor.h"
#include "windows/window_state.h"

namespace tunnel::windows {

namespace {

MONITORINFO MonitorOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) {
        info.rcMonitor = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        info.rcWork = info.rcMonitor;
    }
    return info;
}

MONITORINFO PrimaryMonitor() { return MonitorOf(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)); }

desktop::Box BoxOf(const RECT& rect) { return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top}; }

RECT FrameOf(HWND hwnd) {
    return FrameAround(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                       static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), WindowDpi(hwnd));
}

void FitToMonitor(Window& window) {
    const MONITORINFO monitor = MonitorOf(MonitorFromWindow(window.hwnd, MONITOR_DEFAULTTONEAREST));
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window.hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

}  // namespace

desktop::Box VirtualScreen() {
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w <= 0 || h <= 0) return {0, 0, desktop::kLargestWindowSide, desktop::kLargestWindowSide};
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), w, h};
}

desktop::Box PrimaryWorkArea() { return BoxOf(PrimaryMonitor().rcWork); }

void PlaceProgramWindow(Window& window) {
    const desktop::Box usable = PrimaryWorkArea();
    const RECT around = FrameOf(window.hwnd);
    const desktop::Frame frame{around.top, around.left, around.bottom, around.right};
    desktop::Box size = window.options.windowWidth > 0
                            ? desktop::Box{0, 0, window.options.windowWidth, window.options.windowHeight}
                            : desktop::DefaultWindowSize(usable, frame, window.options.aspect);
    size.w = std::min(size.w, window.desktop.w);
    size.h = std::min(size.h, window.desktop.h);
    const desktop::Box place = desktop::CentredWindow(usable, frame, size.w, size.h);
    SetWindowPos(window.hwnd, nullptr, place.x - frame.left, place.y - frame.top, size.w + frame.left + frame.right,
                 size.h + frame.top + frame.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

desktop::Box PlacePicture(const Window& window, int width, int height) {
    if (window.role == WindowRole::Saver) {
        RECT origin{0, 0, 0, 0};
        GetWindowRect(window.hwnd, &origin);
        const desktop::Box monitor = BoxOf(PrimaryMonitor().rcMonitor);
        desktop::Box box = desktop::PictureBox(std::max(monitor.w, 1), std::max(monitor.h, 1), window.options.scale,
                                               window.options.aspect);
        box.x += monitor.x - origin.left;
        box.y += monitor.y - origin.top;
        return box;
    }
    const int areaWidth = std::min(width, window.desktop.w);
    const int areaHeight = std::min(height, window.desktop.h);
    desktop::Box box = desktop::PictureBox(std::max(areaWidth, 1), std::max(areaHeight, 1), window.options.scale,
                                           window.options.aspect);
    box.x += (width - areaWidth) / 2;
    box.y += (height - areaHeight) / 2;
    return box;
}

void SetFullscreen(Window& window, bool on) {
    if (window.role != WindowRole::Program || on == window.fullscreen) return;
    const LONG_PTR style = GetWindowLongPtrW(window.hwnd, GWL_STYLE);
    if (on) {
        window.placement.length = sizeof window.placement;
        GetWindowPlacement(window.hwnd, &window.placement);
        SetWindowLongPtrW(window.hwnd, GWL_STYLE, (style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
        window.fullscreen = true;
        FitToMonitor(window);
    } else {
        SetWindowLongPtrW(window.hwnd, GWL_STYLE, (style & ~WS_POPUP) | WS_OVERLAPPEDWINDOW);
        window.fullscreen = false;
        // Taken before the window was shown, the placement would hide it again.
        if (window.placement.showCmd == SW_HIDE || !window.shown) window.placement.showCmd = SW_SHOWNORMAL;
        if (window.shown) SetWindowPlacement(window.hwnd, &window.placement);
        SetWindowPos(window.hwnd, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
    }
    UpdateCursor(window, false);
}

bool LimitSize(const Window& window, MINMAXINFO& limits) {
    if (window.role != WindowRole::Program || window.fullscreen) return false;
    const RECT frame = FrameOf(window.hwnd);
    limits.ptMaxTrackSize.x = window.desktop.w + frame.left + frame.right;
    limits.ptMaxTrackSize.y = window.desktop.h + frame.top + frame.bottom;
    return true;
}

void DpiChanged(Window& window, const RECT& suggested) {
    if (window.role != WindowRole::Program) return;
    if (window.fullscreen) {
        FitToMonitor(window);
        return;
    }
    SetWindowPos(window.hwnd, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

void DisplayChanged(Window& window) {
    window.desktop = VirtualScreen();
    window.width = 0;  // the picture is placed again
    if (window.role == WindowRole::Saver) {
        SetWindowPos(window.hwnd, HWND_TOPMOST, window.desktop.x, window.desktop.y, window.desktop.w, window.desktop.h,
                     SWP_NOACTIVATE);
    } else if (window.fullscreen) {
        FitToMonitor(window);
    }
    InvalidateRect(window.hwnd, nullptr, FALSE);
}

}  // namespace tunnel::windows
