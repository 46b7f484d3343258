#include "test_hooks.h"

#include <cstdlib>

namespace tunnel::desktop {

namespace {

void OpenHook(HookFile& file, const std::string& path, OpenForWriting open) {
    if (!path.empty()) file.Open(open(path));
}

}  // namespace

void ReadTestHooks(TestHooks& hooks, Environment environment, OpenForWriting open) {
    OpenHook(hooks.stats, environment("TUNNEL_DESKTOP_STATS"), open);
    OpenHook(hooks.crcs, environment("TUNNEL_DESKTOP_CRCS"), open);
    hooks.holdAfterFrame = std::strtol(environment("TUNNEL_DESKTOP_HOLD").c_str(), nullptr, 10);
    const long keys = std::strtol(environment("TUNNEL_DESKTOP_HOLD_KEYS").c_str(), nullptr, 10);
    hooks.holdKeystrokes = keys > 0 ? static_cast<int>(keys) : 1;
}

}  // namespace tunnel::desktop
