// tunnelcap: records any of the five programs without a display.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "interrupt.h"
#include "options.h"
#include "process/exit_codes.h"
#include "process/standard_descriptors.h"
#include "recorder.h"

namespace {

int Refuse(const std::string& message) {
    std::fprintf(stderr, "tunnelcap: %s\n", message.c_str());
    return tunnel::kExitUsage;
}

int Run(int argc, char** argv) {
    using namespace tunnel::capture;
    // A closed standard output would otherwise be the first file opened, and the CRC lines would go
    // into it.
    const bool outputClosed = (tunnel::GuardStandardDescriptors() & tunnel::kStandardOutputWasClosed) != 0;
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    std::string error;
    const std::optional<Options> options = ParseOptions(arguments, error);
    if (!options) return Refuse(error);
    if (outputClosed && (options->help || options->version || options->WritesToStandardOutput())) {
        return Refuse("standard output is closed; " +
                      (options->help ? "--help" : options->version ? "--version" : options->StandardOutputUser()) +
                      " writes to it");
    }
    if (options->help || options->version) {
        const std::string usage = options->help ? UsageText() : std::string("tunnelcap " TUNNEL_VERSION "\n");
        errno = 0;
        const bool written = std::fwrite(usage.data(), 1, usage.size(), stdout) == usage.size() &&
                             std::fflush(stdout) == 0;
        if (!written) {
            return Refuse(std::string(options->help ? "cannot write the help" : "cannot write the version") +
                          " to standard output: " +
                          (errno != 0 ? std::strerror(errno) : "write error"));
        }
        return tunnel::kExitDone;
    }
    CatchInterrupts();
    return Record(*options);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Refuse("not enough memory");
    }
}
