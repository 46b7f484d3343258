// The window programs' test and measuring hooks, read from the environment once, the same on every
// back end; nothing changes when none is set.
//
//   TUNNEL_DESKTOP_STATS=FILE   the window writes a line on how it presents, then a line a second on
//                               what it and the engine did (each back end's window_stats)
//   TUNNEL_DESKTOP_HOLD=N       the main program stops after showing frame N until keystrokes come,
//                               TUNNEL_DESKTOP_HOLD_KEYS of them (1 if not set)
//   TUNNEL_DESKTOP_CRCS=FILE    the CRC-32 of every frame shown, "<frame> <crc>" lines as the
//                               reference lists (tests/data/conformance) have them
#pragma once

#include <cstdio>
#include <string>

#include "hook_file.h"

namespace tunnel::desktop {

struct TestHooks {
    HookFile stats;
    HookFile crcs;
    long holdAfterFrame = 0;  // 0: none
    int holdKeystrokes = 1;
};

// The back end's ways to them: a variable's value ("" when it is not set), and a file at a path
// the environment gave, created or emptied for writing (null when it cannot be).
using Environment = std::string (*)(const char* name);
using OpenForWriting = std::FILE* (*)(const std::string& path);

void ReadTestHooks(TestHooks& hooks, Environment environment, OpenForWriting open);

}  // namespace tunnel::desktop
