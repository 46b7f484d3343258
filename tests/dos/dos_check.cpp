// The test build of one program for DOS (TUNNEL_CHECK_PROGRAM names its configuration): the real
// main program on the real DOS layer, with the layer's test hooks, run under DOSBox by
// dosbox_check.py. What to do comes from the command line, one letter and numbers:
//
//   F n d1 d2 ...  frames: runs frames 1..n without waiting for the retrace; writes the CRC-32 of
//                  the screen page after every frame to CRCS.TXT ("<frame> <crc>" lines, as the
//                  reference lists), the screen page of frames d1, d2, ... to FRAMEnnn.BIN and the
//                  palette read back from the DAC to PALETTE.BIN
//   K              keyboard: stores two keystrokes in the BIOS buffer, then runs the program
//   R n            retrace: BIOS ticks from the copy of frame 1 to that of frame 1 + n
//   W n            waits: BIOS ticks for n calls of WaitRetrace straight after each other
//   P t            pace: frames shown in t BIOS ticks, counted from a tick's start to the first
//                  frame after the last of them
//   S              stores two keystrokes and exits (before a shipped program is run)
//   C              counts the keystrokes left and the video mode (after a shipped program)
//   T p            stays resident, leaving p paragraphs of memory free for the next program
//
// Every run but S and T writes RESULT.TXT, "<name> <value>" lines. The program ends a run by
// storing a keystroke itself.
#include <cstdint>

#include "common/crc32.h"
#include "dos_files.h"
#include "dos_platform.h"
#include "machine.h"
#include "main_program.h"
#include "pc.h"
#include "programs.h"
#include "test_hooks.h"

namespace tunnel {

bool dos_test::waitForRetrace = true;

namespace {

using dos_files::Close;
using dos_files::Create;
using dos_files::Line;
using dos_files::WriteLine;

const TunnelConfig& kProgram = TUNNEL_CHECK_PROGRAM;

constexpr std::uint16_t kScreenSegment = 0xa000;
constexpr std::uint16_t kChunk = 3200;  // bytes of the screen page read at a time
constexpr int kMaxDumps = 16;
constexpr std::uint16_t kEndKey = 0x1c0d;  // Enter
constexpr std::uint16_t kFirstKey = 0x1e61;  // 'a'
constexpr std::uint16_t kSecondKey = 0x3062;  // 'b'

std::uint32_t Ticks() { return dos::ReadFar32(dos::kBiosDataSegment, dos::kBiosTickOffset); }

std::uint8_t VideoMode() { return dos::ReadFar8(dos::kBiosDataSegment, dos::kBiosVideoModeOffset); }

int KeystrokesLeft() {
    int count = 0;
    while (dos::BiosKeystrokeWaiting()) {
        dos::BiosReadKeystroke();
        ++count;
    }
    return count;
}

std::uint8_t chunk[kChunk];

// The CRC of the screen page; with a handle, the page is also written to that file.
std::uint32_t ScreenCrc(std::uint16_t dump) {
    std::uint32_t crc = 0;
    for (std::uint16_t offset = 0; offset < kPageBytes; offset += kChunk) {
        dos::CopyFromFar(kScreenSegment, offset, chunk, kChunk);
        crc = Crc32(crc, chunk, kChunk);
        if (dump != 0) dos::DosWrite(dump, chunk, kChunk);
    }
    return crc;
}

void WritePalette() {
    dos::Out8(0x3c7, 0);  // DAC read index
    for (int i = 0; i < 768; ++i) chunk[i] = dos::In8(0x3c9);
    const std::uint16_t file = Create("PALETTE.BIN");
    dos::DosWrite(file, chunk, 768);
    Close(file);
}

// The run in progress.
char mode;
std::uint32_t frames;          // shown so far
std::uint32_t limit;           // F: frames to run; R: frames to time; P: ticks to count over
std::uint32_t dumps[kMaxDumps];
int dumpCount;
std::uint16_t crcFile;
std::uint32_t startTick, endTick;
std::uint32_t counted;         // P: frames shown after the first tick began
std::uint8_t modeShown;
std::uint16_t fpuControl;      // F: the FPU's control word while the first frame is shown

void EndRun() { dos::BiosStoreKeystroke(kEndKey); }

std::uint16_t FpuControlWord() {
    std::uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

void FrameShownForFrames() {
    if (frames == 1) {
        WritePalette();
        fpuControl = FpuControlWord();
    }
    std::uint16_t dump = 0;
    for (int i = 0; i < dumpCount; ++i) {
        if (dumps[i] != frames) continue;
        char name[] = "FRAME000.BIN";
        name[5] = static_cast<char>('0' + frames / 100 % 10);
        name[6] = static_cast<char>('0' + frames / 10 % 10);
        name[7] = static_cast<char>('0' + frames % 10);
        dump = Create(name);
    }
    Line line;
    line.Decimal(frames).Put(" ").Hex(ScreenCrc(dump));
    WriteLine(crcFile, line);
    Close(dump);
    if (frames == limit) EndRun();
}

// Numbers from the command line, after the mode letter.
struct Arguments {
    std::uint32_t values[kMaxDumps + 1];
    int count = 0;
};

Arguments ReadCommandLine() {
    // The command tail in the program's own PSP: a length byte at 80h, the text from 81h.
    const std::uint16_t psp = dos::OwnSegment();
    const int length = dos::ReadFar8(psp, 0x80);
    Arguments arguments;
    bool inNumber = false;
    for (int i = 1; i <= length; ++i) {
        const auto c = static_cast<char>(dos::ReadFar8(psp, static_cast<std::uint16_t>(0x80 + i)));
        if (c >= '0' && c <= '9') {
            if (!inNumber && arguments.count < kMaxDumps + 1) arguments.values[arguments.count++] = 0;
            inNumber = true;
            if (arguments.count > 0) {
                std::uint32_t& value = arguments.values[arguments.count - 1];
                value = value * 10 + static_cast<std::uint32_t>(c - '0');
            }
        } else {
            inNumber = false;
            if (c >= 'A' && c <= 'Z' && mode == 0) mode = c;
        }
    }
    return arguments;
}

void WriteValue(std::uint16_t file, const char* name, std::uint32_t value, bool hex = false) {
    Line line;
    line.Put(name).Put(" ");
    if (hex) {
        line.Hex(value);
    } else {
        line.Decimal(value);
    }
    WriteLine(file, line);
}

void WriteResult(int exitCode) {
    const std::uint16_t file = Create("RESULT.TXT");
    if (mode != 'C') {
        WriteValue(file, "exit", static_cast<std::uint32_t>(exitCode));
        WriteValue(file, "frames", frames);
    }
    if (mode == 'F') WriteValue(file, "fpu-control", fpuControl, true);
    if (mode == 'P') WriteValue(file, "counted", counted);
    if (mode == 'R' || mode == 'P' || mode == 'W') WriteValue(file, "ticks", endTick - startTick);
    if (mode == 'K') WriteValue(file, "mode-shown", modeShown, true);
    if (mode == 'K' || mode == 'C') {
        WriteValue(file, "mode-after", VideoMode(), true);
        WriteValue(file, "keys-left", static_cast<std::uint32_t>(KeystrokesLeft()));
    }
    Close(file);
}

// Keeps all memory but `paragraphs` for itself and stays resident: the next program finds only
// that much free.
[[noreturn]] void StayResident(std::uint16_t paragraphs) {
    constexpr std::uint16_t kOwn = 0x1000;
    dos::Dos(0x4a00, kOwn);
    const std::uint16_t largest = dos::Dos(0x4800, 0xffff).bx;
    const std::uint16_t keep = largest > paragraphs ? static_cast<std::uint16_t>(kOwn + largest - paragraphs) : kOwn;
    dos::Dos(0x3100, 0, 0, keep);
    for (;;) {
    }
}

}  // namespace

void dos_test::FrameShown() {
    ++frames;
    switch (mode) {
    case 'F':
        FrameShownForFrames();
        break;
    case 'K':
        if (frames == 1) modeShown = VideoMode();
        break;
    case 'R':
        if (frames == 1) startTick = Ticks();
        if (frames == 1 + limit) {
            endTick = Ticks();
            EndRun();
        }
        break;
    case 'P':
        if (frames == 1) {
            // Count from the start of a tick.
            const std::uint32_t now = Ticks();
            while (Ticks() == now) {
            }
            startTick = now + 1;
        } else if (Ticks() - startTick >= limit) {
            endTick = Ticks();
            counted = frames - 1;
            EndRun();
        }
        break;
    default:
        EndRun();
        break;
    }
}

}  // namespace tunnel

int main() {
    using namespace tunnel;
    const Arguments arguments = ReadCommandLine();
    limit = arguments.count > 0 ? arguments.values[0] : 0;
    switch (mode) {
    case 'F':
        for (int i = 1; i < arguments.count; ++i) dumps[dumpCount++] = arguments.values[i];
        crcFile = Create("CRCS.TXT");
        dos_test::waitForRetrace = false;
        break;
    case 'K':
    case 'S':
        dos::BiosStoreKeystroke(kFirstKey);
        dos::BiosStoreKeystroke(kSecondKey);
        if (mode == 'S') return 0;
        break;
    case 'C':
        WriteResult(0);
        return 0;
    case 'T':
        StayResident(static_cast<std::uint16_t>(limit));
    case 'W': {
        Platform platform;
        WaitRetrace(platform);
        startTick = Ticks();
        for (; frames < limit; ++frames) WaitRetrace(platform);
        endTick = Ticks();
        WriteResult(0);
        return 0;
    }
    case 'R':
    case 'P':
        break;
    default:
        return 1;
    }
    const int exitCode = RunProgram(kProgram, 0, nullptr);
    Close(crcFile);
    WriteResult(exitCode);
    return exitCode;
}
