// A key press as Windows reports it (WM_KEYDOWN, WM_SYSKEYDOWN), in the terms of
// desktop/key_press.h.
#pragma once

#include <windows.h>

#include "desktop/key_press.h"

namespace tunnel::windows {

desktop::KeyPress PressOf(WPARAM key, LPARAM flags);

// What the measuring hook calls the key's action: "none", "keystroke", "fullscreen"...
const char* ActionName(desktop::KeyAction action);

}  // namespace tunnel::windows
