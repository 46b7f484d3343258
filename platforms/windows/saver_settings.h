// A screen saver's settings: the two of the XScreenSaver hack's page (packaging/xscreensaver.xml.in),
// the picture's shape (the monitor's 4:3 or square pixels) and its size (as large as the screen
// holds, or rows of equal height). Kept per user in the registry, under
// HKEY_CURRENT_USER\Software\tunnel\<program>, as the text values "aspect" (monitor or square) and
// "scale" (fit or integer), the ids of the hack page's choices. /c and a .scr started with no
// argument show them in a dialog (program.rc.in); /s and /p run with them.
#pragma once

#include <windows.h>

#include <string>

#include "desktop/desktop_options.h"
#include "windows/console.h"

namespace tunnel::windows {

// The stored settings, into the options' aspect and scale; what is not stored, or not one of the
// choices, stays as it is.
void ReadSaverSettings(const char* program, desktop::DesktopOptions& options);

// Stores the options' aspect and scale. False with `error` set to one line.
bool WriteSaverSettings(const char* program, const desktop::DesktopOptions& options, std::string& error);

// The settings dialog, owned by `owner` (null for none), with the stored settings; OK stores what
// it shows, Cancel nothing. The exit code: 0, or 1 when the dialog cannot be shown or the settings
// cannot be stored (after a line, or a message box).
int ShowSaverSettings(Console& console, const char* program, HWND owner);

}  // namespace tunnel::windows
