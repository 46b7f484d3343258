#include "windows/dpi.h"

namespace tunnel::windows {

namespace {

// A function of user32 that older systems lack, or nullptr.
template <typename Function>
Function User32(const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

}  // namespace

UINT WindowDpi(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    if (const auto getDpi = User32<GetDpiForWindowFunction>("GetDpiForWindow")) {
        if (const UINT dpi = getDpi(window)) return dpi;
    }
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

RECT FrameAround(DWORD style, DWORD extendedStyle, UINT dpi) {
    RECT rect{0, 0, 0, 0};
    using AdjustFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    const auto adjust = User32<AdjustFunction>("AdjustWindowRectExForDpi");
    if (!(adjust && adjust(&rect, style, FALSE, extendedStyle, dpi))) {
        rect = {0, 0, 0, 0};
        AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    }
    return {-rect.left, -rect.top, rect.right, rect.bottom};
}

const char* DpiAwareness() {
    using Context = HANDLE;
    using GetContextFunction = Context(WINAPI*)();
    using AwarenessFunction = int(WINAPI*)(Context);
    using EqualFunction = BOOL(WINAPI*)(Context, Context);
    const auto getContext = User32<GetContextFunction>("GetThreadDpiAwarenessContext");
    const auto awareness = User32<AwarenessFunction>("GetAwarenessFromDpiAwarenessContext");
    const auto equal = User32<EqualFunction>("AreDpiAwarenessContextsEqual");
    if (!getContext || !awareness) return "unknown";
    const Context context = getContext();
    // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    if (equal && equal(context, reinterpret_cast<Context>(static_cast<INT_PTR>(-4)))) return "per-monitor-v2";
    switch (awareness(context)) {
    case 0: return "unaware";
    case 1: return "system";
    case 2: return "per-monitor";
    default: return "unknown";
    }
}

}  // namespace tunnel::windows
