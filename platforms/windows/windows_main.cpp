// A Windows program's process: its command line (a program's options, or a screen saver's when it
// runs as a .scr), where its lines go, the main program's thread on the machine of
// windows_machine.h and the window on the program's own.
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config.h"
#include "desktop/desktop_options.h"
#include "desktop/engine_thread.h"
#include "desktop/test_hooks.h"
#include "process/exit_codes.h"
#include "programs.h"
#include "windows/console.h"
#include "windows/saver_command_line.h"
#include "windows/saver_settings.h"
#include "windows/window.h"
#include "windows/window_stats.h"
#include "windows/windows_machine.h"

namespace tunnel {

namespace {

// What the Windows programs offer beyond the window: neither --vsync (GDI has no say in it) nor a
// video.
constexpr desktop::DesktopOffers kOffers{false, false, false};

std::wstring EnvironmentValue(const wchar_t* name) {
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

std::string Environment(const char* name) { return windows::Narrow(EnvironmentValue(windows::Wide(name).c_str())); }

std::FILE* OpenForWriting(const std::string& path) { return _wfopen(windows::Wide(path).c_str(), L"wb"); }

std::string WindowsHelp(const char* program) {
    const std::string name(program);
    return desktop::HelpText(program, kOffers) +
           "\n"
           "/? and -? show this text too.\n"
           "\n"
           "As a screen saver (" + name + ".scr, the same program): /s runs it on the whole screen until a key,\n"
           "a click or the mouse moves; /p HWND draws into the preview window given; /c, or no argument,\n"
           "opens its settings (the picture's shape and size, kept for each user in the registry under\n"
           "HKEY_CURRENT_USER\\Software\\tunnel\\" + name + ").\n";
}

// Windows' own spelling of --help, /? (and -?), as the long option it is.
std::vector<std::string_view> Respelled(std::vector<std::string_view> arguments) {
    for (std::string_view& argument : arguments) {
        if (argument == "/?" || argument == "-?") argument = "--help";
    }
    return arguments;
}

// The window as `window` says, and the main program in it. The result is the exit code: the main
// program's, or 1 when there is no window.
int RunInWindow(const TunnelConfig& config, windows::Window& window, windows::Console& console) {
    desktop::TestHooks hooks;
    desktop::ReadTestHooks(hooks, Environment, OpenForWriting);
    // COM for the PNG encoder, on the window's thread.
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));

    desktop::EngineLink link;
    auto platform = std::make_unique<Platform>();
    desktop::Connect(platform->machine, link, hooks);
    platform->console = &console;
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
    } else if (!desktop::RunBesideEngine(config, *platform, link, [&] { windows::RunWindow(window); }, error)) {
        windows::Complain(console, config.name, error);
    } else {
        exitCode = link.exitCode;
        windows::WriteEndStats(hooks.stats, link);
    }
    windows::CloseWindow(window);
    windows::CloseRetraceTimer(platform->timer);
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
    windows::ReadSaverSettings(name, window.options);
    switch (command->action) {
    case windows::SaverAction::Help:
        return windows::Tell(console, name, WindowsHelp(name));
    case windows::SaverAction::Configure:
        return windows::ShowSaverSettings(console, name, command->window != 0 && IsWindow(given) ? given : nullptr);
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
    const std::optional<desktop::DesktopOptions> options =
        desktop::ParseDesktopOptions(Respelled(arguments), error, kOffers);
    if (!options) {
        windows::Complain(console, name, error + "; " + desktop::UsageLine(name, kOffers));
        return kExitUsage;
    }
    if (options->help) return windows::Tell(console, name, WindowsHelp(name));
    if (options->version) return windows::Tell(console, name, desktop::VersionText(name, "Windows, GDI"));

    windows::Window window;
    window.program = name;
    window.options = *options;
    return RunInWindow(config, window, console);
}

}  // namespace tunnel
