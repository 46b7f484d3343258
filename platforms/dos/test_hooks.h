// Hooks of the DOS platform layer for its test build (compiled with TUNNEL_DOS_TEST_HOOKS). The
// shipped programs are built without them. The test program defines these.
#pragma once

namespace tunnel::dos_test {

// False makes WaitRetrace return at once, so that frames follow each other as fast as they are
// drawn.
extern bool waitForRetrace;

// Called by ShowScreenPage once per frame, right after the frame's copy to the screen page and
// before the keyboard is asked.
void FrameShown();

}  // namespace tunnel::dos_test
