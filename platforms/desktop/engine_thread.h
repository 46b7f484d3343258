// The main program on a thread of its own beside the window's, for the window programs
// (desktop_machine.h): started, the window run on the calling thread until the main program has
// ended, joined, and the main program's exit code taken.
#pragma once

#include <string>
#include <thread>

#include "config.h"
#include "engine_link.h"

namespace tunnel {
struct Platform;
}  // namespace tunnel

namespace tunnel::desktop {

// Starts the main program on `platform` on a new thread: at its end it leaves its exit code in the
// link, says it has ended (engineDone) and wakes the window. False, with `error` set to one line,
// when there is no thread for it.
bool StartEngine(std::thread& engine, const TunnelConfig& config, Platform& platform, EngineLink& link,
                 std::string& error);

// runWindow(): the window's loop, which returns once the link's engineDone is set. True with the
// main program's exit code in link.exitCode; false when its thread could not start (error).
template <typename RunWindow>
bool RunBesideEngine(const TunnelConfig& config, Platform& platform, EngineLink& link, RunWindow runWindow,
                     std::string& error) {
    std::thread engine;
    if (!StartEngine(engine, config, platform, link, error)) return false;
    runWindow();
    engine.join();
    return true;
}

}  // namespace tunnel::desktop
