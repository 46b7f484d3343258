// The exit codes of the desktop programs (SDL's and Windows'), tunnelcap and tunnelicon. The main
// program's own are 0 after a key and kExitOutOfMemory (core/main_program.h), on every platform.
#pragma once

namespace tunnel {

inline constexpr int kExitDone = 0;            // tunnelcap: every frame asked for was recorded
inline constexpr int kExitNoDisplay = 1;       // a desktop program: no display, or no window on it
inline constexpr int kExitProgramStopped = 1;  // tunnelcap: the program ended before the last frame
// A bad command line (one line says why, with the usage), or an output that cannot be written
// (tunnelcap's files, --help's text).
inline constexpr int kExitUsage = 2;

}  // namespace tunnel
