// The desktop programs' entry: like RunProgram, with the command line.
#pragma once

#include "config.h"

namespace tunnel {

// Sets up the window as the options say and runs the main program. The result is the exit code:
// the main program's, 1 when there is no display to open a window on, 2 for a bad command line.
int RunDesktopProgram(const TunnelConfig& config, int argc, char** argv);

}  // namespace tunnel
