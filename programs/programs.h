// Every program's configuration, the checks they all pass, and a program's entry.
#pragma once

#include <string_view>

#include "config.h"
// kPrograms, made by the build from the list in programs/programs.cmake.
#include "program_list.h"

namespace tunnel {

constexpr bool EveryProgram(bool (*holds)(const TunnelConfig&)) {
    for (const TunnelConfig* program : kPrograms) {
        if (!holds(*program)) return false;
    }
    return true;
}

static_assert(EveryProgram(RingTableHolds), "a program has more rings than the ring table holds, or fewer than 2");
static_assert(EveryProgram(SparksFit), "a program has more spark points than the spark cloud holds");
static_assert(EveryProgram(FarDepthIsTheLastRing), "a program's far depth is not (rings - 1) x 32");
static_assert(EveryProgram(GlideEndsAtTheNextRing), "a program's glide frames x depth step is not 32");

// A program's entry into the platform it is linked with, which defines it: sets the platform up and
// runs the main program with the given configuration. argc and argv are the command line as main
// has it: the desktop platform takes its options from it, the others take none. The result is the
// exit code.
int RunProgram(const TunnelConfig& config, int argc, char** argv);

// The program of that name, or nullptr.
inline const TunnelConfig* FindProgram(std::string_view name) {
    for (const TunnelConfig* program : kPrograms) {
        if (name == program->name) return program;
    }
    return nullptr;
}

}  // namespace tunnel
