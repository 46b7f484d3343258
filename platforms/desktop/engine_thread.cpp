#include "engine_thread.h"

#include <memory>
#include <system_error>

#include "main_program.h"

namespace tunnel::desktop {

bool StartEngine(std::thread& engine, const TunnelConfig& config, Platform& platform, EngineLink& link,
                 std::string& error) {
    auto state = std::make_unique<TunnelState>();
    try {
        engine = std::thread([&config, &platform, &link, state = std::move(state)] {
            link.exitCode = RunTunnel(config, platform, *state);
            link.engineDone.store(true);
            link.Wake();
        });
    } catch (const std::system_error& failure) {
        error = "cannot start the main program's thread: " + failure.code().message();
        return false;
    }
    return true;
}

}  // namespace tunnel::desktop
