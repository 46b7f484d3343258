// The browser platform: WebAssembly on a page, through the imports of web_library.js.
//
// The screen page is plain memory here. Once per frame, at ShowScreenPage, right after the main
// program's copy to the screen page, the page goes to the page's canvas: as it is, one byte a pixel,
// where the canvas looks the colours up itself on the GPU (WebGL), else expanded through the palette
// into RGBA here. WaitRetrace and ReadKeystroke are the two points where the program gives the
// browser its turn: their imports suspend the wasm stack (Asyncify) until the next refresh of the
// 70.086 Hz clock, or until a keystroke arrives.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "config.h"
#include "crc32.h"
#include "vga_mode.h"
#include "machine.h"
#include "main_program.h"
#include "palette_expansion.h"
#include "programs.h"

extern "C" {
// web_library.js
// The refreshes a second come as kRefreshRate's fraction.
void tunnel_enter_graphics(const std::uint8_t* page, const std::uint32_t* colours, std::uint32_t* picture,
                           int refreshesNumerator, int refreshesDenominator);
void tunnel_enter_text(void);
void tunnel_wait_refresh(double renderMillis);
int tunnel_show_page(std::uint32_t paletteVersion);
void tunnel_show_picture(double expansionMillis);
int tunnel_key_waiting(void);
void tunnel_wait_keystroke(void);
void tunnel_report_failure(const char* program, const char* reason);
}

namespace tunnel {

struct Platform {
    std::uint8_t* offscreen;
    double frameStart;  // when the frame now being drawn was begun, in ms; 0 before the first
};

namespace {

// The screen page, the palette and the picture the canvas is given where it takes RGBA: too large
// for the stack, and only one program runs at a time. The page's side keeps views of all three.
alignas(4) std::uint8_t screenPage[kPageBytes];
std::uint32_t colours[256];  // the palette widened to RGBA, red in the lowest byte
std::uint32_t picture[kPageBytes];

// Counts the palette's changes over every run, so that whoever made something of the palette (the
// pairs below, the page's palette texture) knows when to make it again.
std::uint32_t paletteVersion;
std::uint32_t pairsVersion;
ColourPairs colourPairs;

void Expand() {
    if (pairsVersion != paletteVersion) {
        MakeColourPairs(colours, colourPairs);
        pairsVersion = paletteVersion;
    }
    ExpandPage(screenPage, colourPairs, picture);
}

}  // namespace

void SetVideoMode(Platform& platform, std::uint8_t mode) {
    (void)platform;
    if (mode == kGraphicsMode) {
        tunnel_enter_graphics(screenPage, colours, picture, kRefreshRate.numerator, kRefreshRate.denominator);
    } else {
        tunnel_enter_text();
    }
}

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    (void)platform;
    colours[index] = 0xff000000u | std::uint32_t{WidenDacComponent(blue)} << 16 |
                     std::uint32_t{WidenDacComponent(green)} << 8 | WidenDacComponent(red);
    ++paletteVersion;
}

void WaitRetrace(Platform& platform) {
    tunnel_wait_refresh(platform.frameStart > 0 ? emscripten_get_now() - platform.frameStart : 0);
}

FrameBuffer ScreenPage(Platform& platform) {
    (void)platform;
    return {screenPage};
}

bool TakePageMemory(Platform& platform, FrameBuffer& page) {
    platform.offscreen = static_cast<std::uint8_t*>(std::malloc(kPageBytes));
    page.pixels = platform.offscreen;
    return platform.offscreen != nullptr;
}

void ShowScreenPage(Platform& platform) {
    // The frame just copied to the screen page goes to the canvas: as it is where the canvas looks
    // the colours up itself, else as RGBA.
    (void)platform;
    if (tunnel_show_page(paletteVersion)) return;
    const double start = emscripten_get_now();
    Expand();
    tunnel_show_picture(emscripten_get_now() - start);
}

bool KeyAvailable(Platform& platform) {
    const bool waiting = tunnel_key_waiting() != 0;
    platform.frameStart = emscripten_get_now();
    return waiting;
}

void ReadKeystroke(Platform& platform) {
    (void)platform;
    tunnel_wait_keystroke();
}

void ReportFailure(Platform& platform, const char* program, const char* reason) {
    (void)platform;
    tunnel_report_failure(program, reason);
}

int RunProgram(const TunnelConfig& config, int, char**) {
    Platform platform{};
    TunnelState state{};
    const int exitCode = RunTunnel(config, platform, state);
    std::free(platform.offscreen);  // the program is over; its heap goes with it
    return exitCode;
}

}  // namespace tunnel

// What the page calls.
extern "C" {

EMSCRIPTEN_KEEPALIVE int TunnelProgramCount() { return static_cast<int>(std::size(tunnel::kPrograms)); }

EMSCRIPTEN_KEEPALIVE const char* TunnelProgramName(int index) { return tunnel::kPrograms[index]->name; }

// Runs program `index` until a key ends it; the result is its exit code. The call returns to the
// page at every wait, and the page learns of the end through Asyncify.
EMSCRIPTEN_KEEPALIVE int TunnelRun(int index) { return tunnel::RunProgram(*tunnel::kPrograms[index], 0, nullptr); }

// The CRC-32 (zlib's) of the screen page as it is now.
EMSCRIPTEN_KEEPALIVE std::uint32_t TunnelScreenCrc() { return tunnel::Crc32(0, tunnel::screenPage, tunnel::kPageBytes); }

}  // extern "C"
