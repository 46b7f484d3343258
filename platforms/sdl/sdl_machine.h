// The Linux window programs' machine: the window programs' own (desktop/desktop_machine.h) on the
// steady clock, whose ticks are slept for with one absolute clock_nanosleep; each frame shown also
// goes to the window's video while one is recorded.
#pragma once

#include "desktop/desktop_machine.h"
#include "desktop/refresh_clock.h"
#include "window_captures/window_recording.h"

namespace tunnel {

struct Platform {
    desktop::Machine<RefreshClock> machine;
    captures::WindowRecording* recording = nullptr;  // Ctrl+Shift+F5's video, which takes every frame shown
};

}  // namespace tunnel
