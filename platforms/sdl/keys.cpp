#include "sdl/keys.h"

#include "sdl/window_system_keys.h"

namespace tunnel::sdl {

namespace {

bool IsModifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

}  // namespace

void HeldModifiers::Listen() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

void HeldModifiers::Note(const SDL_SysWMmsg& message) {
    if (KeyPressModifiers(message, alt_, ctrl_, shift_)) waiting_ = true;
}

void HeldModifiers::AddTo(desktop::KeyPress& press) {
    if (!waiting_) return;
    waiting_ = false;
    press.alt = press.alt || alt_;
    press.ctrl = press.ctrl || ctrl_;
    press.shift = press.shift || shift_;
}

desktop::KeyPress PressOf(const SDL_KeyboardEvent& key) {
    desktop::KeyPress press;
    press.modifier = IsModifier(key.keysym.sym);
    press.enter = key.keysym.sym == SDLK_RETURN || key.keysym.sym == SDLK_KP_ENTER;
    press.f5 = key.keysym.sym == SDLK_F5;
    press.alt = (key.keysym.mod & KMOD_ALT) != 0;
    press.ctrl = (key.keysym.mod & KMOD_CTRL) != 0;
    press.shift = (key.keysym.mod & KMOD_SHIFT) != 0;
    press.repeat = key.repeat != 0;
    return press;
}

}  // namespace tunnel::sdl
