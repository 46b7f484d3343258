// Where a Linux window program's lines go: standard error for what it has to say, "program: line",
// and standard output for --help and --version.
#pragma once

#include <string_view>

namespace tunnel::sdl {

// "program: line" on standard error: what went wrong, and what the program has to say (a file
// saved, say).
void Complain(const char* program, std::string_view line);
void Say(const char* program, std::string_view line);

// --help and --version: the text on standard output. The exit code: 0, or 2 after a line on
// standard error when the text could not be written.
int Tell(const char* program, std::string_view text);

}  // namespace tunnel::sdl
