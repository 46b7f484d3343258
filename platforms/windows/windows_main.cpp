// A Windows program's process: its command line (a program's options, or a screen saver's when it
// runs as a .scr), where its lines go, the main program's thread on the machine of
// windows_machine.h and the window on the program's own.
#include <windows.h>
#include <objbase.h>

#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "console.h"
#include "desktop/desktop_options.h"
#include "main_program.h"
#include "process/exit_codes.h"
#include "programs.h"
#include "saver_command_line.h"
#include "window.h"
#include "windows_machine.h"

namespace tunnel {

namespace {

// What the Windows programs offer beyond the window: neither --vsync (GDI has no say in it) nor a
// video.
constexpr desktop::DesktopOffers kOffers{false, false, false};

std::wstring Environment(const wchar_t* name) {
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD length = GetEnvironmentVariableW(name, value.data(), static_cast<DWORD>(value.size()));
        if (length == 0) return {};
        if (length < value.size()) {
            value.resize(length);
            return value;
        }
        value.resize(length);
    }
}

long EnvironmentNumber(const wchar_t* name) { return std::wcstol(Environment(name).c_str(), nullptr, 10); }

// Run as a screen saver: the program's own file is a .scr.
bool StartedAsScreenSaver() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return false;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return path.size() >= 4 && _wcsicmp(path.c_str() + path.size() - 4, L".scr") == 0;
}

std::string VersionText(const char* program) { return std::string(program) + " " TUNNEL_VERSION " (Windows, GDI)\n"; }

std::string WindowsHelp(const char* program) {
    const std::string name(program);
    return desktop::HelpText(program, kOffers) +
           "\n"
           "As a screen saver (" + name + ".scr, the same program): /s runs it on the whole screen until a key,\n"
           "a click or the mouse moves; /p HWND draws into the preview window given; /c shows its settings.\n";
}

// The test and measuring hooks, from the environment; nothing is changed when they are not set.
//   TUNNEL_DESKTOP_STATS=FILE   a line a second on what the window does (window.h's WriteStats)
//   TUNNEL_DESKTOP_HOLD=N       the main program stops after showing frame N until keystrokes
//                               come, TUNNEL_DESKTOP_HOLD_KEYS of them (1 if not set)
//   TUNNEL_DESKTOP_CRCS=FILE    the CRC-32 of every frame shown, "<frame> <crc>" lines
struct Hooks {
    windows::HookFile stats;
    windows::HookFile crcs;
    long holdAfterFrame = 0;
    int holdKeystrokes = 1;

    Hooks() {
        windows::OpenHookFile(stats, Environment(L"TUNNEL_DESKTOP_STATS"));
        windows::OpenHookFile(crcs, Environment(L"TUNNEL_DESKTOP_CRCS"));
        holdAfterFrame = EnvironmentNumber(L"TUNNEL_DESKTOP_HOLD");
        const long keys = EnvironmentNumber(L"TUNNEL_DESKTOP_HOLD_KEYS");
        if (keys > 0) holdKeystrokes = static_cast<int>(keys);
    }
    ~Hooks() {
        windows::CloseHookFile(stats);
        windows::CloseHookFile(crcs);
    }
    Hooks(const Hooks&) = delete;
    Hooks& operator=(const Hooks&) = delete;
};

struct Engine {
    const TunnelConfig* config = nullptr;
    Platform* platform = nullptr;
    TunnelState* state = nullptr;
};

DWORD WINAPI RunEngine(void* parameter) {
    const Engine& engine = *static_cast<Engine*>(parameter);
    windows::EngineLink& link = *engine.platform->link;
    link.exitCode = RunTunnel(*engine.config, *engine.platform, *engine.state);
    link.engineDone.store(true);
    link.Wake();
    return 0;
}

// The window as `window` says, and the main program in it. The result is the exit code: the main
// program's, or 1 when there is no window.
int RunInWindow(const TunnelConfig& config, windows::Window& window, windows::Console& console) {
    Hooks hooks;
    // COM for the PNG encoder, on the window's thread.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));

    auto platform = std::make_unique<Platform>();
    auto state = std::make_unique<TunnelState>();
    windows::EngineLink link;
    link.timing = windows::IsOpen(hooks.stats);
    platform->link = &link;
    platform->console = &console;
    platform->holdAfterFrame = hooks.holdAfterFrame;
    platform->holdKeystrokes = hooks.holdKeystrokes;
    platform->crcs = &hooks.crcs;
    windows::OpenRetraceTimer(platform->timer);

    window.link = &link;
    window.console = &console;
    window.stats = &hooks.stats;
    window.holdFrame = hooks.holdAfterFrame;
    window.timerKind = windows::TimerKind(platform->timer);
    int exitCode = kExitNoDisplay;
    std::string error;
    if (!windows::OpenWindow(window, error)) {
        windows::Complain(console, config.name, error);
    } else {
        link.window = window.hwnd;
        Engine engine{&config, platform.get(), state.get()};
        const HANDLE thread = CreateThread(nullptr, 0, RunEngine, &engine, 0, nullptr);
        if (!thread) {
            windows::Complain(console, config.name,
                              "cannot start the main program's thread: " + windows::SystemMessage(GetLastError()));
        } else {
            windows::RunWindow(thread);
            WaitForSingleObject(thread, INFINITE);
            CloseHandle(thread);
            exitCode = link.exitCode;
            windows::HookLine end;
            end.Field("event", "end")
                .Field("exit", exitCode)
                .Field("keystrokes", link.keystrokes.load())
                .Field("drawn", link.framesDrawn.load());
            windows::WriteLine(hooks.stats, end);
        }
        windows::CloseWindow(window);
    }
    windows::CloseRetraceTimer(platform->timer);
    delete[] platform->offscreen;
    if (com) CoUninitialize();
    return exitCode;
}

// The .scr: Windows' screen saver command line.
int RunScreenSaver(const TunnelConfig& config, const std::vector<std::string_view>& arguments,
                   windows::Console& console) {
    const char* name = config.name;
    std::string error;
    const std::optional<windows::SaverCommand> command = windows::ParseSaverCommandLine(arguments, error);
    if (!command) {
        windows::Complain(console, name, error + "; " + windows::SaverUsageLine(name));
        return kExitUsage;
    }
    const HWND given = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(command->window));
    windows::Window window;
    window.program = name;
    switch (command->action) {
    case windows::SaverAction::Configure:
        MessageBoxW(command->window != 0 && IsWindow(given) ? given : nullptr,
                    windows::Wide(std::string(name) + " has nothing to set.").c_str(), windows::Wide(name).c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return 0;
    case windows::SaverAction::Run:
        window.role = windows::WindowRole::Saver;
        break;
    case windows::SaverAction::Preview:
        if (!IsWindow(given)) {
            windows::Complain(console, name, "no window " + std::to_string(command->window) + " to draw the preview in");
            return kExitUsage;
        }
        window.role = windows::WindowRole::Preview;
        window.previewParent = given;
        break;
    }
    return RunInWindow(config, window, console);
}

}  // namespace

// Sets up the window as the command line says and runs the main program. The result is the exit
// code: the main program's, 1 when no window can be opened, 2 for a bad command line.
int RunProgram(const TunnelConfig& config, int argc, char** argv) {
    const char* name = config.name;
    windows::Console console;
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (StartedAsScreenSaver()) return RunScreenSaver(config, arguments, console);

    std::string error;
    const std::optional<desktop::DesktopOptions> options = desktop::ParseDesktopOptions(arguments, error, kOffers);
    if (!options) {
        windows::Complain(console, name, error + "; " + desktop::UsageLine(name, kOffers));
        return kExitUsage;
    }
    if (options->help) return windows::Tell(console, name, WindowsHelp(name));
    if (options->version) return windows::Tell(console, name, VersionText(name));

    windows::Window window;
    window.program = name;
    window.options = *options;
    return RunInWindow(config, window, console);
}

}  // namespace tunnel
