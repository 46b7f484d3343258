#include "windows/window_stats.h"

#include <cstdint>
#include <string>

#include "windows/dpi.h"
#include "windows/qpc_clock.h"
#include "windows/window_state.h"

namespace tunnel::windows {

namespace {

constexpr UINT kStatsEveryMs = 1000;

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

const char* RoleName(WindowRole role) {
    switch (role) {
    case WindowRole::Program: return "program";
    case WindowRole::Saver: return "saver";
    case WindowRole::Preview: return "preview";
    }
    return "";
}

bool On(const Window& window) { return window.stats && window.stats->On(); }

}  // namespace

void WriteFirstStats(Window& window) {
    if (!On(window)) return;
    desktop::HookLine line;
    line.Field("path", "gdi")
        .Field("role", RoleName(window.role))
        .Field("timer", window.timerKind)
        .Field("dpi", WindowDpi(window.hwnd))
        .Field("awareness", DpiAwareness());
    if (window.role == WindowRole::Preview) {
        line.Field("parent", static_cast<long long>(reinterpret_cast<std::uintptr_t>(GetParent(window.hwnd))));
    }
    window.stats->Write(line.text);
    SetTimer(window.hwnd, kStatsTimer, kStatsEveryMs, nullptr);
}

void WriteStats(Window& window, const char* event, const char* action) {
    if (!On(window)) return;
    desktop::EngineLink& link = *window.link;
    POINT origin{0, 0};
    RECT client{0, 0, 0, 0};
    if (!window.destroyed) {
        ClientToScreen(window.hwnd, &origin);
        GetClientRect(window.hwnd, &client);
    }
    const desktop::Box& p = window.picture;
    desktop::HookLine line;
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
    window.stats->Write(line.text);
}

void WriteFramePresented(Window& window) {
    if (!On(window)) return;
    if (!window.firstFrameTold) {
        window.firstFrameTold = true;
        desktop::HookLine line;
        line.Field("event", "first-frame").Field("frame", window.frame.number).Fixed("since_start_ms", SinceStart(), 10'000, 1);
        window.stats->Write(line.text);
    }
    if (window.holdFrame != 0 && window.frame.number == window.holdFrame) WriteStats(window, "held");
}

void WriteEndStats(desktop::HookFile& stats, const desktop::EngineLink& link) {
    desktop::HookLine end;
    end.Field("event", "end")
        .Field("exit", link.exitCode)
        .Field("keystrokes", link.keystrokes.load())
        .Field("drawn", link.framesDrawn.load());
    stats.Write(end.text);
}

}  // namespace tunnel::windows
