#include "windows/saver_command_line.h"

#include <charconv>

namespace tunnel::windows {

namespace {

// A window handle as Windows writes it on the command line: a decimal number, not 0.
bool ParseWindow(std::string_view text, std::uint64_t& window) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), window);
    return result == std::errc() && end == text.data() + text.size() && window != 0;
}

}  // namespace

std::string SaverUsageLine(std::string_view program) {
    return "usage: " + std::string(program) + ".scr /s | /p HWND | /c | /?";
}

std::optional<SaverCommand> ParseSaverCommandLine(const std::vector<std::string_view>& arguments, std::string& error) {
    SaverCommand command;
    if (arguments.empty()) return command;
    const std::string_view first = arguments[0];
    const char letter = first.size() >= 2 && (first[0] == '/' || first[0] == '-') ? first[1] : '\0';
    if (letter == '?' && first.size() == 2) {
        if (arguments.size() > 1) {
            error = "unexpected argument '" + std::string(arguments[1]) + "'";
            return std::nullopt;
        }
        command.action = SaverAction::Help;
        return command;
    }
    switch (letter) {
    case 's': case 'S': command.action = SaverAction::Run; break;
    case 'p': case 'P': command.action = SaverAction::Preview; break;
    case 'c': case 'C': command.action = SaverAction::Configure; break;
    default:
        error = "unknown screen saver option '" + std::string(first) + "'";
        return std::nullopt;
    }
    // The window: after a colon, straight after the letter, or as the next argument.
    std::string_view window = first.substr(2);
    if (!window.empty() && window[0] == ':') window.remove_prefix(1);
    std::size_t used = 1;
    if (window.empty() && first.size() == 2 && arguments.size() > 1 && command.action != SaverAction::Run) {
        window = arguments[1];
        used = 2;
    }
    const std::string option = "/" + std::string(1, static_cast<char>(letter | 0x20));
    if (command.action == SaverAction::Run && !window.empty()) {
        error = option + " takes no window; not '" + std::string(first) + "'";
        return std::nullopt;
    }
    if (!window.empty() && !ParseWindow(window, command.window)) {
        error = option + " takes a window's handle, a decimal number; not '" + std::string(window) + "'";
        return std::nullopt;
    }
    if (command.action == SaverAction::Preview && command.window == 0) {
        error = "/p takes the handle of the window to draw into";
        return std::nullopt;
    }
    if (arguments.size() > used) {
        error = "unexpected argument '" + std::string(arguments[used]) + "'";
        return std::nullopt;
    }
    return command;
}

}  // namespace tunnel::windows
