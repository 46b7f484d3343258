// Finding the display to open the window on, and losing it.
#pragma once

#include <string>

namespace tunnel::sdl {

// Starts SDL's video on a display someone can see. SDL itself falls back to drivers that show
// nothing (offscreen, dummy) when there is no display; a program nobody can see is not what
// anyone running it wants, so unless SDL_VIDEODRIVER names a driver (an empty value names none),
// only drivers with a display to talk to are tried. `x11Only`: X's alone, whatever SDL_VIDEODRIVER
// says (an X window is to be drawn into). False with `error` set to one line.
bool StartVideo(std::string& error, bool x11Only = false);

// From here on, a broken connection to the X server (the server ended, the window was killed)
// ends the program with one line of its own on standard error and exit code 1, instead of
// Xlib's message; `last`, when given, is called after that line and before the end (to finish
// what must not be lost). Nothing to do on other drivers.
void WatchDisplayConnection(const char* program, void (*last)() = nullptr);

}  // namespace tunnel::sdl
