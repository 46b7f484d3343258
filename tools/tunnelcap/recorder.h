// A recording: the real main program of one of the programs, run on the headless platform with a
// keystroke arriving during the last frame asked for, its frames streamed to the outputs.
#pragma once

#include "options.h"

namespace tunnel::capture {

// Runs the recording; the result is the exit code (process/exit_codes.h). Messages go to standard error. An interrupt
// ends the process with its signal once the temporaries are removed.
int Record(const Options& options);

}  // namespace tunnel::capture
