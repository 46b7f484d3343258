#include "window.h"

#include <algorithm>
#include <cstdlib>

#include "desktop/key_press.h"
#include "desktop/presentation_pace.h"
#include "dpi.h"
#include "machine.h"
#include "qpc_clock.h"

namespace tunnel::windows {

namespace {

constexpr wchar_t kClassName[] = L"tunnel";
constexpr UINT_PTR kCursorTimer = 1;
constexpr UINT_PTR kStatsTimer = 2;
constexpr UINT kCursorIdleMs = 2000;
constexpr UINT kStatsEveryMs = 1000;
// How far the mouse may move, in pixels at 100 % scaling, before a screen saver ends.
constexpr int kSaverSlack = 4;

desktop::Box VirtualScreen() {
    const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (w <= 0 || h <= 0) return {0, 0, desktop::kLargestWindowSide, desktop::kLargestWindowSide};
    return {GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), w, h};
}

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

// The time since the process was created, in units of 100 ns (the system's clock, which is what
// the process's creation time is on).
long long SinceStart() {
    FILETIME creation{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &creation, &exited, &kernel, &user);
    FILETIME now{};
    using PreciseFunction = void(WINAPI*)(LPFILETIME);  // Windows 8 and later
    const auto precise = reinterpret_cast<PreciseFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetSystemTimePreciseAsFileTime")));
    if (precise) {
        precise(&now);
    } else {
        GetSystemTimeAsFileTime(&now);
    }
    const auto value = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    };
    return value(now) - value(creation);
}

// Shift, Ctrl, Alt, the logo keys and the locks: never keystrokes; nor a key the keyboard has no
// code for.
bool IsModifier(WPARAM key) {
    switch (key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case 0: case 0xff:
        return true;
    default:
        return false;
    }
}

desktop::KeyPress PressOf(WPARAM key, LPARAM flags) {
    desktop::KeyPress press;
    press.modifier = IsModifier(key);
    press.enter = key == VK_RETURN;
    press.f5 = key == VK_F5;
    // Bit 29: Alt is down (WM_SYSKEYDOWN); with Ctrl down too the message is WM_KEYDOWN.
    press.alt = (flags & (1 << 29)) != 0 || GetKeyState(VK_MENU) < 0;
    press.ctrl = GetKeyState(VK_CONTROL) < 0;
    press.shift = GetKeyState(VK_SHIFT) < 0;
    press.repeat = (flags & (1 << 30)) != 0;  // the key was down already
    return press;
}

bool Visible(const Window& window) {
    return window.shown && !window.hidden && !window.destroyed && IsWindowVisible(window.hwnd) &&
           !IsIconic(window.hwnd);
}

void UpdateWantsFrames(Window& window) { window.link->wantsFrames.store(Visible(window)); }

// --- the picture ----------------------------------------------------------------------------

void FreeSurface(Surface& surface) {
    if (surface.dc) {
        if (surface.previous) SelectObject(surface.dc, surface.previous);
        DeleteDC(surface.dc);
    }
    if (surface.bitmap) DeleteObject(surface.bitmap);
    surface.dc = nullptr;
    surface.bitmap = nullptr;
    surface.previous = nullptr;
    surface.pixels = nullptr;
    surface.width = surface.height = 0;
    surface.frame = -1;
}

bool MakeSurface(Surface& surface, int width, int height) {
    FreeSurface(surface);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    surface.dc = CreateCompatibleDC(nullptr);
    surface.bitmap = surface.dc ? CreateDIBSection(surface.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!surface.bitmap) {
        FreeSurface(surface);
        return false;
    }
    surface.previous = SelectObject(surface.dc, surface.bitmap);
    surface.pixels = static_cast<std::uint8_t*>(bits);
    surface.width = width;
    surface.height = height;
    surface.scaler.SetShape(width, height, 4);
    return true;
}

// The frame into the surface, through its palette: a 32-bit DIB's pixel is 0x00RRGGBB.
void DrawInto(Surface& surface, const desktop::ShownFrame& frame) {
    if (!surface.coloursMade || surface.palette != frame.palette) {
        for (int i = 0; i < kPaletteEntries; ++i) {
            const std::uint8_t* entry = frame.palette.data() + 3 * i;
            surface.colours[i] = static_cast<std::uint32_t>(WidenDacComponent(entry[0])) << 16 |
                                 static_cast<std::uint32_t>(WidenDacComponent(entry[1])) << 8 |
                                 WidenDacComponent(entry[2]);
        }
        surface.palette = frame.palette;
        surface.coloursMade = true;
    }
    GdiFlush();  // nothing of GDI's may still be reading the pixels
    surface.scaler.Draw(frame.pixels.data(), surface.colours, surface.pixels, 4L * surface.width);
    surface.frame = frame.number;
}

// Where the picture goes in an inside of width x height: the largest box of its shape, never larger
// than the desktop (a window larger than that shows it in its middle); for the screen saver, on the
// primary monitor.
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

void PaintBars(const Window& window, HDC dc) {
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const desktop::Box& p = window.picture;
    const RECT bars[] = {
        {0, 0, window.width, p.y},
        {0, p.y + p.h, window.width, window.height},
        {0, p.y, p.x, p.y + p.h},
        {p.x + p.w, p.y, window.width, p.y + p.h},
    };
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
    }
}

// Shows the frame on the display in the window: `whole` paints the bars too.
bool Paint(Window& window, HDC dc, bool whole) {
    RECT client{0, 0, 0, 0};
    GetClientRect(window.hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0) return false;
    if (client.right != window.width || client.bottom != window.height || !window.surface.bitmap) {
        window.width = client.right;
        window.height = client.bottom;
        window.picture = PlacePicture(window, window.width, window.height);
        if (!MakeSurface(window.surface, window.picture.w, window.picture.h)) {
            // Once, not once a frame.
            const std::string complaint = "cannot draw in the window: " + SystemMessage(GetLastError());
            if (complaint != window.lastComplaint) Complain(*window.console, window.program, complaint, false);
            window.lastComplaint = complaint;
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return false;
        }
        whole = true;
    }
    if (window.surface.frame != window.frame.number) DrawInto(window.surface, window.frame);
    if (whole) PaintBars(window, dc);
    BitBlt(dc, window.picture.x, window.picture.y, window.picture.w, window.picture.h, window.surface.dc, 0, 0,
           SRCCOPY);
    return true;
}

void Present(Window& window) {
    const HDC dc = GetDC(window.hwnd);
    const bool painted = dc && Paint(window, dc, false);
    if (dc) ReleaseDC(window.hwnd, dc);
    if (!painted) return;
    ++window.presents;
    if (!window.firstFrameTold && window.stats && IsOpen(*window.stats)) {
        window.firstFrameTold = true;
        HookLine line;
        line.Field("event", "first-frame").Field("frame", window.frame.number).Fixed("since_start_ms", SinceStart(), 10'000, 1);
        WriteLine(*window.stats, line);
    }
    if (window.holdFrame != 0 && window.frame.number == window.holdFrame) WriteStats(window, "held");
}

// The newest frame, if there is one the window has not shown.
void ShowFrames(Window& window) {
    if (!Visible(window)) return;
    desktop::ShowNewest(window.link->frames, window.frame, [&] {
        Present(window);
        ++window.framesPresented;
    });
}

// --- the cursor -----------------------------------------------------------------------------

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

// In full screen (and as a screen saver) the cursor is hidden. In a window it shows when the mouse
// moves, and hides after two seconds without motion over the picture.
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

// --- full screen ----------------------------------------------------------------------------

void FitToMonitor(Window& window) {
    const MONITORINFO monitor = MonitorOf(MonitorFromWindow(window.hwnd, MONITOR_DEFAULTTONEAREST));
    const RECT& r = monitor.rcMonitor;
    SetWindowPos(window.hwnd, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOOWNERZORDER | SWP_FRAMECHANGED | SWP_NOACTIVATE);
}

// Borderless, over the whole of the window's monitor; and back where the window was.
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

// --- the keyboard and the mouse -------------------------------------------------------------

// A screen saver ends with any key, a click or the mouse moved away, as a keystroke ends a program.
void EndSaver(Window& window) { window.link->AddKeystroke(); }

void TakeScreenshot(Window& window) {
    std::string name;
    std::string error;
    if (WriteScreenshot(window.png, window.program, window.frame, name, error)) {
        std::string unwritten;
        Write(*window.console, Stream::Error, std::string(window.program) + ": saved " + name + "\n", unwritten);
    } else {
        Complain(*window.console, window.program, error, true, window.hwnd);
    }
}

const char* ActionName(desktop::KeyAction action) {
    switch (action) {
    case desktop::KeyAction::None: return "none";
    case desktop::KeyAction::Keystroke: return "keystroke";
    case desktop::KeyAction::ToggleFullscreen: return "fullscreen";
    case desktop::KeyAction::Screenshot: return "screenshot";
    case desktop::KeyAction::Record: return "record";
    }
    return "";
}

void HandleKey(Window& window, WPARAM key, LPARAM flags) {
    if (window.role == WindowRole::Saver) {
        EndSaver(window);
        WriteStats(window, "key", "end");
        return;
    }
    if (window.role == WindowRole::Preview) return;
    const desktop::KeyAction action = ClassifyKey(PressOf(key, flags));
    switch (action) {
    case desktop::KeyAction::Keystroke:
        window.link->AddKeystroke();
        break;
    case desktop::KeyAction::ToggleFullscreen:
        SetFullscreen(window, !window.fullscreen);
        break;
    case desktop::KeyAction::Screenshot:
        TakeScreenshot(window);
        break;
    case desktop::KeyAction::Record:  // no video here: Ctrl+Alt+F5 is nothing
    case desktop::KeyAction::None:
        break;
    }
    // The tests wait for this line: the key has been taken, and what it did is done.
    WriteStats(window, "key", ActionName(action));
}

// --- the mode -------------------------------------------------------------------------------

void ShowOnTheScreen(Window& window) {
    window.shown = true;
    if (window.role != WindowRole::Preview) {
        ShowWindow(window.hwnd, SW_SHOW);
        SetForegroundWindow(window.hwnd);
    }
    if (window.role == WindowRole::Saver) GetCursorPos(&window.saverStart);
    UpdateCursor(window, false);
    UpdateWantsFrames(window);
    WriteStats(window);
}

void Service(Window& window) {
    window.link->wakePending.store(false);
    const int mode = window.link->mode.load();
    if (mode == kGraphicsMode && !window.shown && !window.hidden && !window.destroyed) ShowOnTheScreen(window);
    if (mode == kTextMode && !window.hidden) {
        window.hidden = true;
        UpdateWantsFrames(window);
        if (!window.destroyed) ShowWindow(window.hwnd, SW_HIDE);
    }
    ShowFrames(window);
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        static_cast<Window*>(create->lpCreateParams)->hwnd = hwnd;
    }
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);

    switch (message) {
    case kWakeMessage:
        Service(*window);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(hwnd, &paint);
        if (dc) Paint(*window, dc, true);
        EndPaint(hwnd, &paint);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;  // WM_PAINT paints all of it
    case WM_SIZE:
    case WM_SHOWWINDOW:
        if (message == WM_SHOWWINDOW) {
            // Sent before the window is shown or hidden: look again once it is.
            PostMessageW(hwnd, kWakeMessage, 0, 0);
        }
        UpdateWantsFrames(*window);
        if (message == WM_SIZE && window->shown) WriteStats(*window);
        break;
    case WM_GETMINMAXINFO:
        if (window->role == WindowRole::Program && !window->fullscreen) {
            // No larger than all the monitors together: a larger window shows nothing more and
            // costs memory and time in proportion to its size.
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            const RECT frame = FrameAround(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)),
                                           static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), WindowDpi(hwnd));
            limits->ptMaxTrackSize.x = window->desktop.w + frame.left + frame.right;
            limits->ptMaxTrackSize.y = window->desktop.h + frame.top + frame.bottom;
            return 0;
        }
        break;
    case WM_DPICHANGED:
        if (window->role == WindowRole::Program) {
            if (window->fullscreen) {
                FitToMonitor(*window);
            } else {
                const auto* suggested = reinterpret_cast<const RECT*>(lParam);
                SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                             suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
        }
        return 0;
    case WM_DISPLAYCHANGE:
        window->desktop = VirtualScreen();
        window->width = 0;  // the picture is placed again
        if (window->role == WindowRole::Saver) {
            SetWindowPos(hwnd, HWND_TOPMOST, window->desktop.x, window->desktop.y, window->desktop.w,
                         window->desktop.h, SWP_NOACTIVATE);
        } else if (window->fullscreen) {
            FitToMonitor(*window);
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
        HandleKey(*window, wParam, lParam);
        return 0;
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        // Not to the default: Alt released alone would open the window's menu, which would then
        // take the keys.
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xfff0) == SC_KEYMENU) return 0;
        if (window->role == WindowRole::Saver &&
            ((wParam & 0xfff0) == SC_SCREENSAVE || (wParam & 0xfff0) == SC_MONITORPOWER)) {
            return 0;
        }
        break;
    case WM_CLOSE:
        window->link->AddKeystroke();  // closing the window ends the program as a keystroke does
        return 0;
    case WM_DESTROY:
        // A preview's window closed, taking this one with it: the end, as a keystroke.
        window->destroyed = true;
        window->link->wantsFrames.store(false);
        window->link->AddKeystroke();
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && window->role != WindowRole::Preview) {
            SetCursor(window->cursorHidden ? nullptr : LoadCursorW(nullptr, IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (window->role == WindowRole::Saver) {
            POINT at;
            GetCursorPos(&at);
            const int slack = MulDiv(kSaverSlack, static_cast<int>(WindowDpi(hwnd)), 96);
            const bool away =
                std::abs(at.x - window->saverStart.x) > slack || std::abs(at.y - window->saverStart.y) > slack;
            if (away) EndSaver(*window);
            WriteStats(*window, "mouse", away ? "end" : "none");
        } else if (window->role == WindowRole::Program) {
            MouseMoved(*window);
        }
        return 0;
    case WM_MOUSELEAVE:
        window->tracking = false;
        window->lastMouse = {-1, -1};
        KillTimer(hwnd, kCursorTimer);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (window->role == WindowRole::Saver) {
            EndSaver(*window);
            WriteStats(*window, "button", "end");
        }
        break;
    case WM_ACTIVATEAPP:
        if (window->role == WindowRole::Saver && !wParam && window->shown) EndSaver(*window);
        break;
    case WM_TIMER:
        if (wParam == kCursorTimer) {
            KillTimer(hwnd, kCursorTimer);
            SetCursorHidden(*window, true);
        } else if (wParam == kStatsTimer) {
            WriteStats(*window);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The window's size and place when it opens: as the options say, else the largest of 960x720,
// 640x480 and 320x240 (or the 16:10 sizes) that the primary monitor's work area holds with the
// window's frame, in the middle of it.
void PlaceProgramWindow(Window& window) {
    const MONITORINFO monitor = PrimaryMonitor();
    const desktop::Box usable = BoxOf(monitor.rcWork);
    const RECT around = FrameAround(static_cast<DWORD>(GetWindowLongPtrW(window.hwnd, GWL_STYLE)),
                                    static_cast<DWORD>(GetWindowLongPtrW(window.hwnd, GWL_EXSTYLE)),
                                    WindowDpi(window.hwnd));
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

}  // namespace

bool OpenWindow(Window& window, std::string& error) {
    if (!RegisterWindowClass()) {
        error = "cannot open a window: " + SystemMessage(GetLastError());
        return false;
    }
    window.desktop = VirtualScreen();
    const std::wstring title = Wide(window.program);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    HWND created = nullptr;
    switch (window.role) {
    case WindowRole::Program: {
        const desktop::Box work = BoxOf(PrimaryMonitor().rcWork);
        created = CreateWindowExW(0, kClassName, title.c_str(), WS_OVERLAPPEDWINDOW, work.x, work.y, 320, 240, nullptr,
                                  nullptr, instance, &window);
        break;
    }
    case WindowRole::Saver:
        created = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kClassName, title.c_str(), WS_POPUP,
                                  window.desktop.x, window.desktop.y, window.desktop.w, window.desktop.h, nullptr,
                                  nullptr, instance, &window);
        break;
    case WindowRole::Preview: {
        RECT inside{0, 0, 0, 0};
        GetClientRect(window.previewParent, &inside);
        created = CreateWindowExW(0, kClassName, title.c_str(), WS_CHILD | WS_VISIBLE, 0, 0, inside.right,
                                  inside.bottom, window.previewParent, nullptr, instance, &window);
        break;
    }
    }
    if (!created) {
        error = "cannot open a window: " + SystemMessage(GetLastError());
        return false;
    }
    window.hwnd = created;
    if (window.role == WindowRole::Program) {
        PlaceProgramWindow(window);
        if (window.options.fullscreen) SetFullscreen(window, true);
    }
    if (window.stats && IsOpen(*window.stats)) {
        HookLine line;
        line.Field("path", "gdi")
            .Field("role", window.role == WindowRole::Program ? "program"
                           : window.role == WindowRole::Saver ? "saver"
                                                              : "preview")
            .Field("timer", window.timerKind)
            .Field("dpi", WindowDpi(created))
            .Field("awareness", DpiAwareness());
        if (window.role == WindowRole::Preview) {
            line.Field("parent", static_cast<long long>(reinterpret_cast<std::uintptr_t>(GetParent(created))));
        }
        WriteLine(*window.stats, line);
        SetTimer(created, kStatsTimer, kStatsEveryMs, nullptr);
    }
    return true;
}

void RunWindow(HANDLE engine) {
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjectsEx(1, &engine, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0 || woken == WAIT_FAILED) break;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
}

void WriteStats(Window& window, const char* event, const char* action) {
    if (!window.stats || !IsOpen(*window.stats)) return;
    EngineLink& link = *window.link;
    POINT origin{0, 0};
    RECT client{0, 0, 0, 0};
    if (!window.destroyed) {
        ClientToScreen(window.hwnd, &origin);
        GetClientRect(window.hwnd, &client);
    }
    const desktop::Box& p = window.picture;
    HookLine line;
    if (event) line.Field("event", event);
    if (action) line.Field("action", action);
    line.Fixed("t", QpcClock::now().time_since_epoch().count(), 1'000'000'000, 6)
        .Field("drawn", link.framesDrawn.load())
        .Fixed("drawn_t", link.newestFrameNanos.load(), 1'000'000'000, 6)
        .Field("presents", window.presents)
        .Field("shown", window.framesPresented)
        .Field("frame", window.frame.number)
        .Field("window", std::to_string(client.right) + "x" + std::to_string(client.bottom))
        .Field("client", std::to_string(origin.x) + "," + std::to_string(origin.y))
        .Field("picture", std::to_string(p.w) + "x" + std::to_string(p.h) + "+" + std::to_string(p.x) + "+" +
                              std::to_string(p.y))
        .Field("visible", Visible(window) ? 1 : 0)
        .Field("fullscreen", window.fullscreen ? 1 : 0)
        .Field("cursor", window.cursorHidden ? "hidden" : "shown")
        .Field("keystrokes", link.keystrokes.load())
        .Field("dpi", window.destroyed ? 0 : WindowDpi(window.hwnd))
        .Fixed("waking_max_us", link.latestWaking.exchange(0), 1000, 1)
        .Field("missed", link.missedRetraces.load());
    WriteLine(*window.stats, line);
}

void CloseWindow(Window& window) {
    if (window.hwnd && !window.destroyed) {
        KillTimer(window.hwnd, kCursorTimer);
        KillTimer(window.hwnd, kStatsTimer);
        SetWindowLongPtrW(window.hwnd, GWLP_USERDATA, 0);
        DestroyWindow(window.hwnd);
    }
    window.hwnd = nullptr;
    FreeSurface(window.surface);
    ClosePngWriter(window.png);
}

}  // namespace tunnel::windows
