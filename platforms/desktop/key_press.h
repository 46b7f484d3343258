// What a key press is to a desktop program: a keystroke for the main program, or one of the
// window's own keys, which are not.
#pragma once

namespace tunnel::desktop {

enum class KeyAction {
    None,              // a modifier alone, or a repeat of a key that is no keystroke
    Keystroke,         // for the program: it ends it
    ToggleFullscreen,  // Alt+Enter
    Screenshot,        // Ctrl+F5
    // Ctrl+Shift+F5: starts or stops a video. Also Ctrl+Alt+F5, where the desktop lets it through
    // (most on Linux switch to a text console with it).
    Record,
};

struct KeyPress {
    bool modifier = false;  // Shift, Ctrl, Alt, the logo keys, the locks: never keystrokes
    bool enter = false;     // Return or the keypad's Enter
    bool f5 = false;
    bool alt = false;       // held with it
    bool ctrl = false;
    bool shift = false;
    bool repeat = false;    // the key's auto-repeat
};

KeyAction ClassifyKey(const KeyPress& key);

}  // namespace tunnel::desktop
