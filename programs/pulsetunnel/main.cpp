/*
 * Hands pulsetunnel's configuration to RunProgram and returns its exit code.
 */
#include "programs.h"

int main() { return tunnel::RunProgram(tunnel::pulsetunnel); }
