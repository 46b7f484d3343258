// What the engine needs of the machine it runs on. Each platform layer defines its own Platform
// and these operations; a program is linked with exactly one platform layer.
#pragma once

#include <cstdint>

#include "frame_buffer.h"

namespace tunnel {

struct Platform;
struct TunnelConfig;

inline constexpr std::uint8_t kGraphicsMode = 0x13;  // 320x200, 256 colours
inline constexpr std::uint8_t kTextMode = 0x03;      // 80x25 colour text

// Display. SetVideoMode(kGraphicsMode) makes the screen page visible through the palette;
// SetVideoMode(kTextMode) returns to text.
void SetVideoMode(Platform& platform, std::uint8_t mode);
// Palette entry index shows (red, green, blue), each 0..63.
void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green,
                 std::uint8_t blue);
// Returns at the start of the next display refresh; one that is under way when it is called does
// not count.
void WaitRetrace(Platform& platform);
// The page the display shows.
FrameBuffer ScreenPage(Platform& platform);

// Heap: 64000 bytes for the off-screen page, or false when there is no room.
bool TakePageMemory(Platform& platform, FrameBuffer& page);

// Keyboard. KeyAvailable neither waits nor consumes; ReadKeystroke waits for one keystroke and
// consumes exactly that one. The main program calls KeyAvailable once per frame, right after the
// frame has been copied to the screen page: a display that has no scan-out of its own takes the
// new frame from the screen page there.
bool KeyAvailable(Platform& platform);
void ReadKeystroke(Platform& platform);

// One line telling the user why the program is ending.
void ReportFailure(Platform& platform, const char* program, const char* reason);

// The machine's floating-point sine and cosine.
double Sine(double angle);
double Cosine(double angle);

// A program's entry: sets the platform up and runs the main program with the given configuration;
// the result is the exit code.
int RunProgram(const TunnelConfig& config);

}  // namespace tunnel
