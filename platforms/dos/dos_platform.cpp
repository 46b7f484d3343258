// The platform the programs were made for: a 386 or better with a 387 and a VGA adapter, in real
// mode under DOS. Everything goes straight to the hardware or through the BIOS and DOS services.
#include "dos_platform.h"

#include "config.h"
#include "machine.h"
#include "main_program.h"
#include "pc.h"
#include "programs.h"

#if defined(TUNNEL_DOS_TEST_HOOKS)
#include "test_hooks.h"
#endif

namespace tunnel {

namespace {

constexpr std::uint16_t kScreenSegment = 0xa000;
constexpr std::uint16_t kDacWriteIndex = 0x3c8;
constexpr std::uint16_t kDacData = 0x3c9;
constexpr std::uint16_t kInputStatus = 0x3da;
constexpr std::uint8_t kVerticalRetrace = 0x08;
constexpr std::uint16_t kOwnParagraphs = 0x1000;   // the program's whole 64 KB segment
constexpr std::uint16_t kPageParagraphs = 4000;    // 64000 bytes

std::uint16_t Length(const char* text) {
    std::uint16_t length = 0;
    while (text[length] != '\0') ++length;
    return length;
}

}  // namespace

void SetVideoMode(Platform&, std::uint8_t mode) { dos::SetBiosVideoMode(mode); }

void SetDacEntry(Platform&, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    dos::Out8(kDacWriteIndex, index);
    dos::Out8(kDacData, red);
    dos::Out8(kDacData, green);
    dos::Out8(kDacData, blue);
}

void WaitRetrace(Platform&) {
#if defined(TUNNEL_DOS_TEST_HOOKS)
    if (!dos_test::waitForRetrace) return;
#endif
    while (dos::In8(kInputStatus) & kVerticalRetrace) {
    }
    while (!(dos::In8(kInputStatus) & kVerticalRetrace)) {
    }
}

FrameBuffer ScreenPage(Platform&) { return {.segment = kScreenSegment}; }

// The VGA scans the screen page out by itself.
void ShowScreenPage(Platform&) {
#if defined(TUNNEL_DOS_TEST_HOOKS)
    dos_test::FrameShown();
#endif
}

bool TakePageMemory(Platform&, FrameBuffer& page) {
    // A .COM owns all free memory when it starts: give back all but its own segment, then ask for
    // the page.
    dos::Dos(0x4a00, kOwnParagraphs);  // ES is the program's own segment
    const dos::DosResult block = dos::Dos(0x4800, kPageParagraphs);
    if (block.carry) return false;
    page.segment = block.ax;
    return true;
}

bool KeyAvailable(Platform&) { return dos::BiosKeystrokeWaiting(); }

void ReadKeystroke(Platform&) { dos::BiosReadKeystroke(); }

void ReportFailure(Platform&, const char* program, const char* reason) {
    dos::DosWrite(dos::kStandardOutput, program, Length(program));
    dos::DosWrite(dos::kStandardOutput, ": ", 2);
    dos::DosWrite(dos::kStandardOutput, reason, Length(reason));
    dos::DosWrite(dos::kStandardOutput, "\r\n", 2);
}

// The 387's own sine and cosine. The result leaves the FPU as a double, as a library's would.
double Sine(double angle) {
    double result;
    __asm__("fsin\n\t"
            "fstpl %0"
            : "=m"(result)
            : "t"(angle)
            : "st");
    return result;
}

double Cosine(double angle) {
    double result;
    __asm__("fcos\n\t"
            "fstpl %0"
            : "=m"(result)
            : "t"(angle)
            : "st");
    return result;
}

void SineCosine(double angle, double& sine, double& cosine) {
    sine = Sine(angle);
    cosine = Cosine(angle);
}

// A .COM takes no command line: the start-up code passes none.
int RunProgram(const TunnelConfig& config, int, char**) {
    Platform platform;
    TunnelState state{};
    return RunTunnel(config, platform, state);
}

}  // namespace tunnel
