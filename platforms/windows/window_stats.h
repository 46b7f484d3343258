// The measuring hook (TUNNEL_DESKTOP_STATS, desktop/test_hooks.h): a first line on how the window
// presents, then a line a second (a timer of the window's) and one for each event, with the
// window's figures; the first frame's time after the process's creation, and the end
// (scripts/measure-windows.py and the Windows tests read them).
#pragma once

#include <windows.h>

#include "desktop/engine_link.h"
#include "desktop/hook_file.h"

namespace tunnel::windows {

struct Window;

inline constexpr UINT_PTR kStatsTimer = 2;

// "path=gdi role=... timer=... dpi=... awareness=..." (and a preview's parent); the lines a second
// start.
void WriteFirstStats(Window& window);

// One line of the window's figures, with the event's name first if there is one, and what it did.
void WriteStats(Window& window, const char* event = nullptr, const char* action = nullptr);

// The frame on the screen has just been presented: the first one's line, and the held frame's.
void WriteFramePresented(Window& window);

// "event=end exit=... keystrokes=... drawn=...": the keystrokes left once the main program ended.
void WriteEndStats(desktop::HookFile& stats, const desktop::EngineLink& link);

}  // namespace tunnel::windows
