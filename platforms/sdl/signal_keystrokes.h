// SIGHUP, SIGINT and SIGTERM end a Linux window program as a key does: the terminal closed, Ctrl-C,
// `kill`, and XScreenSaver, which ends a hack with SIGTERM. A video under way is then finished, not
// left as a temporary, and the program exits with code 0. Each signal only counts a keystroke,
// which the main program takes at its next frame.
//
// The handlers are installed by the program's first code, before the C++ runtime's and the
// libraries' constructors and main (signal_keystrokes.cpp), and stay to the end, so that this holds
// from the start; only a signal that comes while the dynamic loader is still mapping the libraries
// finds no handler yet. A signal that is ignored when the program starts (nohup) stays ignored.
// SDL installs none of its own (SDL_HINT_NO_SIGNAL_HANDLERS).
#pragma once

#include <atomic>

namespace tunnel::sdl {

// From now on each signal counts into `keystrokes`, and those that came before are added to it;
// null: into a count of the process's own again, which nothing reads.
void SendSignalsTo(std::atomic<int>* keystrokes);

// Whether a signal's keystroke is waiting: one has come that the main program has not taken.
bool SignalWaiting();

// The signals' default actions again, for a child process that is to end as any process does (the
// renderer probe's).
void DefaultSignals();

}  // namespace tunnel::sdl
