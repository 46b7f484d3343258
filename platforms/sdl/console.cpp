#include "sdl/console.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tunnel::sdl {

void Complain(const char* program, std::string_view line) {
    const std::string text = std::string(program) + ": " + std::string(line) + "\n";
    std::fputs(text.c_str(), stderr);
}

void Say(const char* program, std::string_view line) { Complain(program, line); }

int Tell(const char* program, std::string_view text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 &&
                         !std::ferror(stdout);
    if (written) return 0;
    Complain(program, std::string("cannot write to standard output: ") + std::strerror(errno));
    return 2;
}

}  // namespace tunnel::sdl
