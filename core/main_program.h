// The main program that every deliverable runs.
#pragma once

#include "config.h"
#include "frame_buffer.h"
#include "tunnel.h"

namespace tunnel {

struct Platform;

inline constexpr int kExitOutOfMemory = 203;

// The off-screen page: heap memory from the platform, cleared to colour 0. False when the heap
// cannot supply it.
bool AllocPage(Platform& platform, FrameBuffer& page);

// Writes the 256 palette entries from the configuration's band ramps.
void LoadPalette(Platform& platform, const TunnelConfig& config);

// Start-up of the tunnel state, after the display is up: everything the first frame reads.
void StartTunnel(TunnelState& state, const TunnelConfig& config);

// One frame up to the wait for the retrace: clear, draw and advance, light and spin. False when the
// program must end at once.
bool DrawFrame(TunnelState& state, FrameBuffer page);

// The whole program: start-up, the frame loop until a key is waiting, the end. The result is the
// exit code. `state` is the program's own, all zero on entry.
int RunTunnel(const TunnelConfig& config, Platform& platform, TunnelState& state);

}  // namespace tunnel
