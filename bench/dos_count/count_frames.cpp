// The instructions of chosen frames of a program, as DOSBox counts them, under callgrind:
//
//   bench/dos_count/count.sh PROGRAM FRAME...    (frames in increasing order)
//
// The core is built as the DOS build builds it, for 32-bit Linux instead of real mode (the same
// instructions, without the operand-size prefixes: tunnelcore386), with the DOS page operations'
// loops on flat memory (platforms/dos/flat_dos_pages.cpp), the 387's fsin and fcos, and a machine
// that otherwise does nothing.
// Every instruction counts one, a repeated string instruction one a repetition, as in DOSBox's
// interpreting core at fixed cycles. Callgrind collects only the chosen frames (DrawFrame and the
// copy to the screen page) and dumps each; the script reads the dumps. The screen page's CRC-32 of
// each frame is printed too, to set beside the reference lists.
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>

#include "common/crc32.h"
#include "machine.h"
#include "main_program.h"
#include "programs.h"

namespace tunnel {

extern long insideRows;

struct Platform {};
void SetVideoMode(Platform&, std::uint8_t) {}
void SetDacEntry(Platform&, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {}
void WaitRetrace(Platform&) {}
FrameBuffer ScreenPage(Platform&) { return {}; }
void ShowScreenPage(Platform&) {}
bool TakePageMemory(Platform&, FrameBuffer&) { return false; }
bool KeyAvailable(Platform&) { return false; }
void ReadKeystroke(Platform&) {}
void ReportFailure(Platform&, const char*, const char*) {}

}  // namespace tunnel

int main(int argc, char** argv) {
    using namespace tunnel;
    static std::uint8_t page[kPageBytes], screen[kPageBytes];
    const TunnelConfig* config = argc > 1 ? FindProgram(argv[1]) : nullptr;
    if (config == nullptr) {
        std::fprintf(stderr, "usage: count_frames PROGRAM FRAME...\n");
        return 2;
    }
    TunnelState state{};
    StartTunnel(state, *config);
    int next = 2;
    for (int frame = 1; next < argc; ++frame) {
        const bool counted = frame == std::atoi(argv[next]);
        const long rowsBefore = insideRows;
        if (counted) CALLGRIND_TOGGLE_COLLECT;
        if (!DrawFrame(state, FrameBuffer{page})) return 1;
        CopyPage(FrameBuffer{page}, FrameBuffer{screen});
        if (counted) {
            CALLGRIND_TOGGLE_COLLECT;
            char name[96];
            std::snprintf(name, sizeof name, "frame %d correction %ld crc %08x", frame, 2 * (insideRows - rowsBefore),
                          static_cast<unsigned>(Crc32(0, screen, kPageBytes)));
            CALLGRIND_DUMP_STATS_AT(name);
            ++next;
        }
    }
    return 0;
}
