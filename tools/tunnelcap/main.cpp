// tunnelcap: records any of the five programs without a display.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "interrupt.h"
#include "options.h"
#include "recorder.h"

int main(int argc, char** argv) {
    using namespace tunnel::capture;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<Options> options = ParseOptions(arguments, error);
    if (!options) {
        std::fprintf(stderr, "tunnelcap: %s\n", error.c_str());
        return kExitUsage;
    }
    if (options->help) {
        std::fputs(UsageText().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kExitDone : kExitUsage;
    }
    const bool binaryToStandardOutput = options->raw == "-" || options->palette == "-" || options->gif == "-";
    if (binaryToStandardOutput && isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "tunnelcap: not writing binary output to a terminal; redirect standard output\n");
        return kExitUsage;
    }
    CatchInterrupts();
    return Record(*options);
}
