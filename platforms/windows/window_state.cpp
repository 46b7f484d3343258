#include "windows/window_state.h"

namespace tunnel::windows {

bool Visible(const Window& window) {
    return window.shown && !window.hidden && !window.destroyed && IsWindowVisible(window.hwnd) &&
           !IsIconic(window.hwnd);
}

void ComplainOnce(Window& window, const std::string& line) {
    if (line == window.lastComplaint) return;
    window.lastComplaint = line;
    Complain(*window.console, window.program, line, false);
}

}  // namespace tunnel::windows
