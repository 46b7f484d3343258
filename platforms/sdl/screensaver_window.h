// XScreenSaver's window, for a program run as a hack (-root, -window-id): SDL draws into that X
// window as into a window of its own, on its surface. XScreenSaver owns it: the program never maps,
// moves, resizes or names it, and takes no input from it. SDL hears nothing of a window it did not
// make; so the window's changes (its size, being exposed, its end) are asked for here, on SDL's
// own connection, and its end is watched for: XScreenSaver may destroy the window before it ends
// the program, and what the program had sent to it by then fails, which must not end the program
// with Xlib's message.
#pragma once

#include <SDL.h>

#include <string>

namespace tunnel::sdl {

class ScreensaverWindow {
public:
    ScreensaverWindow() = default;
    ScreensaverWindow(const ScreensaverWindow&) = delete;
    ScreensaverWindow& operator=(const ScreensaverWindow&) = delete;
    ~ScreensaverWindow();

    // SDL's window on the X window `id` (0: the screen's root window), once it is known to exist.
    // Null after `error` is set to one line.
    SDL_Window* Open(unsigned long id, std::string& error);

    // What SDL passed on of the X events: the window's end among them.
    void Handle(const SDL_Event& event);
    // The window has been destroyed: nothing more is to be drawn into it.
    bool Gone() const;

    // Waits up to `milliseconds` (-1: no limit) for something from the X server. SDL's own wait is
    // not used for a hack: while a thread waits in it, every event SDL makes of what comes in (the
    // window's end too) wakes that thread through an event sent to the window, and one sent to a
    // window that is gone fails.
    void Wait(int milliseconds);

    // Waits until the X server has taken everything sent so far, so that what fails because the
    // window is gone has failed before SDL lets go of the connection.
    void Settle();

    unsigned long Id() const { return id_; }

private:
    unsigned long id_ = 0;
    void* display_ = nullptr;  // SDL's connection (an Xlib Display)
};

}  // namespace tunnel::sdl
