// A recording: the real main program of one of the programs, run on the headless platform with a
// keystroke arriving during the last frame asked for, its frames streamed to the outputs.
#pragma once

#include "options.h"

namespace tunnel::capture {

inline constexpr int kExitDone = 0;
inline constexpr int kExitProgramStopped = 1;  // the program ended before the last frame
inline constexpr int kExitUsage = 2;           // bad command line or an output that cannot be written

// Runs the recording; the result is the exit code. Messages go to standard error. An interrupt
// ends the process with its signal once the temporaries are removed.
int Record(const Options& options);

}  // namespace tunnel::capture
