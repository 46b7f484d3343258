// The command line a screen saver (.scr) gets from Windows: /s to run in full screen, /p HWND to
// draw into the preview window given (the small monitor in the screen saver settings), /c or
// nothing to show its settings; and /? for the usage, as a Windows program takes it. The letters
// come in either case, after '/' or '-', and the window after a colon, a space (as the next
// argument) or straight after the letter.
//
// Portable C++: nothing here needs Windows, so the tests take it on any machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunnel::windows {

enum class SaverAction {
    Run,        // /s
    Preview,    // /p HWND
    Configure,  // /c [HWND], or no argument at all
    Help,       // /? or -?
};

struct SaverCommand {
    SaverAction action = SaverAction::Configure;
    std::uint64_t window = 0;  // /p: the preview window; /c: the settings' owner, or 0
};

// The command, or nullopt with `error` set to one line naming what is wrong.
std::optional<SaverCommand> ParseSaverCommandLine(const std::vector<std::string_view>& arguments, std::string& error);

// One line: what a screen saver takes, for error messages.
std::string SaverUsageLine(std::string_view program);

}  // namespace tunnel::windows
