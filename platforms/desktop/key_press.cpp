#include "key_press.h"

namespace tunnel::desktop {

KeyAction ClassifyKey(const KeyPress& key) {
    if (key.modifier) return KeyAction::None;
    if (key.enter && key.alt) return key.repeat ? KeyAction::None : KeyAction::ToggleFullscreen;
    if (key.f5 && key.ctrl) {
        if (key.repeat) return KeyAction::None;
        return key.alt || key.shift ? KeyAction::Record : KeyAction::Screenshot;
    }
    return KeyAction::Keystroke;
}

}  // namespace tunnel::desktop
