/*
 * Passes twintunnel's configuration and the command line to RunProgram, returning its result.
 */
#include "programs.h"

int main(int argc, char** argv) { return tunnel::RunProgram(tunnel::twintunnel, argc, argv); }
