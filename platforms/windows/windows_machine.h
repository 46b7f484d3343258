// The Windows programs' machine: the window programs' own (desktop/desktop_machine.h) on QpcClock,
// whose ticks are slept for on a waitable timer (retrace_timer.h); its failure line goes to the
// console, or a message box (console.h).
#pragma once

#include "desktop/desktop_machine.h"
#include "windows/console.h"
#include "windows/qpc_clock.h"
#include "windows/retrace_timer.h"

namespace tunnel {

struct Platform {
    desktop::Machine<windows::QpcClock> machine;
    windows::RetraceTimer timer;
    windows::Console* console = nullptr;  // where ReportFailure's line goes
};

}  // namespace tunnel
