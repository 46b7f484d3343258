#include "windows/keys.h"

namespace tunnel::windows {

namespace {

// Shift, Ctrl, Alt, the logo keys and the locks: never keystrokes; nor a key the keyboard has no
// code for.
bool IsModifier(WPARAM key) {
    switch (key) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL:
    case VK_MENU: case VK_LMENU: case VK_RMENU: case VK_LWIN: case VK_RWIN: case VK_CAPITAL: case VK_NUMLOCK:
    case VK_SCROLL: case 0: case 0xff:
        return true;
    default:
        return false;
    }
}

}  // namespace

desktop::KeyPress PressOf(WPARAM key, LPARAM flags) {
    desktop::KeyPress press;
    press.modifier = IsModifier(key);
    press.enter = key == VK_RETURN;
    press.f5 = key == VK_F5;
    // Bit 29: Alt is down (WM_SYSKEYDOWN); with Ctrl down too the message is WM_KEYDOWN.
    press.alt = (flags & (1 << 29)) != 0 || GetKeyState(VK_MENU) < 0;
    press.ctrl = GetKeyState(VK_CONTROL) < 0;
    press.shift = GetKeyState(VK_SHIFT) < 0;
    press.repeat = (flags & (1 << 30)) != 0;  // the key was down already
    return press;
}

const char* ActionName(desktop::KeyAction action) {
    switch (action) {
    case desktop::KeyAction::None: return "none";
    case desktop::KeyAction::Keystroke: return "keystroke";
    case desktop::KeyAction::ToggleFullscreen: return "fullscreen";
    case desktop::KeyAction::Screenshot: return "screenshot";
    case desktop::KeyAction::Record: return "record";
    }
    return "";
}

}  // namespace tunnel::windows
