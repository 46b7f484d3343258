#include "windows/window.h"

#include "desktop/key_press.h"
#include "desktop/presentation_pace.h"
#include "machine.h"
#include "windows/display_geometry.h"
#include "windows/keys.h"
#include "windows/presenter.h"
#include "windows/resources.h"
#include "windows/screensaver_window.h"
#include "windows/window_cursor.h"
#include "windows/window_stats.h"

namespace tunnel::windows {

namespace {

constexpr wchar_t kClassName[] = L"tunnel";
// The message that wakes the window: the engine has left a frame, set a mode or ended.
constexpr UINT kWakeMessage = WM_APP + 1;
// How often a window that is gone looks whether the main program has ended: nothing can wake it.
constexpr DWORD kGonePollMs = 10;

bool PostWakeMessage(void* hwnd) { return PostMessageW(static_cast<HWND>(hwnd), kWakeMessage, 0, 0) != 0; }

void UpdateWantsFrames(Window& window) { window.link->wantsFrames.store(Visible(window)); }

// --- the picture ----------------------------------------------------------------------------

void Present(Window& window) {
    const HDC dc = GetDC(window.hwnd);
    const bool painted = dc && Paint(window, dc, false);
    if (dc) ReleaseDC(window.hwnd, dc);
    if (!painted) return;
    ++window.presents;
    WriteFramePresented(window);
}

// The newest frame, if there is one the window has not shown.
void ShowFrames(Window& window) {
    if (!Visible(window)) return;
    desktop::ShowNewest(window.link->frames, window.frame, [&] {
        Present(window);
        ++window.framesPresented;
    });
}

// --- the keyboard ---------------------------------------------------------------------------

void TakeScreenshot(Window& window) {
    std::string name;
    std::string error;
    if (WriteScreenshot(window.png, window.program, window.frame, name, error)) {
        Say(*window.console, window.program, "saved " + name);
    } else {
        Complain(*window.console, window.program, error, true, window.hwnd);
    }
}

void HandleKey(Window& window, WPARAM key, LPARAM flags) {
    if (window.role == WindowRole::Saver) {
        SaverInput(window, "key");
        return;
    }
    if (window.role == WindowRole::Preview) return;
    const desktop::KeyAction action = desktop::ClassifyKey(PressOf(key, flags));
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
    if (window.role == WindowRole::Saver) StartSaver(window);
    UpdateCursor(window, false);
    UpdateWantsFrames(window);
    WriteStats(window);
}

// Woken: the mode's changes, and the newest frame.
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

// --- the window's messages ------------------------------------------------------------------

void Painted(Window& window) {
    PAINTSTRUCT paint;
    const HDC dc = BeginPaint(window.hwnd, &paint);
    if (dc) Paint(window, dc, true);
    EndPaint(window.hwnd, &paint);
}

void ShownOrSized(Window& window, UINT message) {
    // WM_SHOWWINDOW comes before the window is shown or hidden: it looks again once it is.
    if (message == WM_SHOWWINDOW) PostMessageW(window.hwnd, kWakeMessage, 0, 0);
    UpdateWantsFrames(window);
    if (message == WM_SIZE && window.shown) WriteStats(window);
}

// WM_SYSCOMMAND: true for the commands the window takes for itself. The window's menu never opens
// (it would take the next keys); a screen saver lets no other start, nor the monitor sleep.
bool KeepsCommand(const Window& window, WPARAM command) {
    const WPARAM which = command & 0xfff0;
    if (which == SC_KEYMENU) return true;
    return window.role == WindowRole::Saver && (which == SC_SCREENSAVE || which == SC_MONITORPOWER);
}

void Destroyed(Window& window) {
    // A preview's window closed, taking this one with it: the end, as a keystroke.
    window.destroyed = true;
    window.link->wantsFrames.store(false);
    window.link->AddKeystroke();
}

void MouseMovedOver(Window& window) {
    if (window.role == WindowRole::Saver) {
        SaverMouseMoved(window);
    } else if (window.role == WindowRole::Program) {
        MouseMoved(window);
    }
}

void Timer(Window& window, WPARAM timer) {
    if (timer == kCursorTimer) {
        CursorIdle(window);
    } else if (timer == kStatsTimer) {
        WriteStats(window);
    }
}

// The window a message is for: the Window given to CreateWindowExW, kept with it from its first
// message on.
Window* WindowOf(HWND hwnd, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* window = static_cast<Window*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        window->hwnd = hwnd;
    }
    return reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window* window = WindowOf(hwnd, message, lParam);
    if (!window) return DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case kWakeMessage: Service(*window); return 0;
    case WM_PAINT: Painted(*window); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT paints all of it
    case WM_SIZE:
    case WM_SHOWWINDOW: ShownOrSized(*window, message); break;
    case WM_GETMINMAXINFO:
        if (LimitSize(*window, *reinterpret_cast<MINMAXINFO*>(lParam))) return 0;
        break;
    case WM_DPICHANGED: DpiChanged(*window, *reinterpret_cast<const RECT*>(lParam)); return 0;
    case WM_DISPLAYCHANGE: DisplayChanged(*window); break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: HandleKey(*window, wParam, lParam); return 0;
    // Not to the default: Alt released alone would open the window's menu, which would then take
    // the keys.
    case WM_KEYUP:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return 0;
    case WM_SYSCOMMAND:
        if (KeepsCommand(*window, wParam)) return 0;
        break;
    case WM_CLOSE: window->link->AddKeystroke(); return 0;  // closing ends the program as a keystroke does
    case WM_DESTROY: Destroyed(*window); return 0;
    case WM_SETCURSOR:
        if (LOWORD(lParam) == HTCLIENT && SetWindowCursor(*window)) return TRUE;
        break;
    case WM_MOUSEMOVE: MouseMovedOver(*window); return 0;
    case WM_MOUSELEAVE: MouseLeft(*window); return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        if (window->role == WindowRole::Saver) SaverInput(*window, "button");
        break;
    case WM_ACTIVATEAPP:
        if (window->role == WindowRole::Saver && !wParam) SaverLostForeground(*window);
        break;
    case WM_TIMER: Timer(*window, wParam); return 0;
    default: break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool RegisterWindowClass() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = WindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    // The program's own icon (program.rc.in), in the sizes the title bar and the taskbar take.
    windowClass.hIcon = static_cast<HICON>(LoadImageW(windowClass.hInstance, MAKEINTRESOURCEW(TUNNEL_ICON), IMAGE_ICON,
                                                      0, 0, LR_DEFAULTSIZE));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(windowClass.hInstance, MAKEINTRESOURCEW(TUNNEL_ICON), IMAGE_ICON,
                                                        GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    windowClass.lpszClassName = kClassName;
    return RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CreateProgramWindow(Window& window, const wchar_t* title) {
    // Made on the primary monitor's work area, and then placed (PlaceProgramWindow) once its frame is
    // known.
    const desktop::Box work = PrimaryWorkArea();
    return CreateWindowExW(0, kClassName, title, WS_OVERLAPPEDWINDOW, work.x, work.y, 320, 240, nullptr, nullptr,
                           GetModuleHandleW(nullptr), &window);
}

}  // namespace

bool OpenWindow(Window& window, std::string& error) {
    if (!RegisterWindowClass()) {
        error = "cannot open a window: " + SystemMessage(GetLastError());
        return false;
    }
    window.desktop = VirtualScreen();
    const std::wstring title = Wide(window.program);
    HWND created = nullptr;
    switch (window.role) {
    case WindowRole::Program: created = CreateProgramWindow(window, title.c_str()); break;
    case WindowRole::Saver: created = CreateSaverWindow(window, kClassName, title.c_str()); break;
    case WindowRole::Preview: created = CreatePreviewWindow(window, kClassName, title.c_str()); break;
    }
    if (!created) {
        error = "cannot open a window: " + SystemMessage(GetLastError());
        return false;
    }
    window.hwnd = created;
    window.link->wake = {PostWakeMessage, created};
    if (window.role == WindowRole::Program) {
        PlaceProgramWindow(window);
        if (window.options.fullscreen) SetFullscreen(window, true);
    }
    WriteFirstStats(window);
    return true;
}

void RunWindow(Window& window) {
    while (!window.link->engineDone.load()) {
        MsgWaitForMultipleObjectsEx(0, nullptr, window.destroyed ? kGonePollMs : INFINITE, QS_ALLINPUT,
                                    MWMO_INPUTAVAILABLE);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }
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
