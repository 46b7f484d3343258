// The entry point of a desktop program, built once for each: TUNNEL_PROGRAM names its
// configuration. (The DOS programs take no command line and have theirs in programs/.)
#include "desktop_program.h"
#include "programs.h"

int main(int argc, char** argv) { return tunnel::RunDesktopProgram(tunnel::TUNNEL_PROGRAM, argc, argv); }
