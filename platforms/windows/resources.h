// The numbers of the resources every Windows program has (program.rc.in), shared by the resource
// script and the code that loads them. Plain #defines: windres reads this file too.
#pragma once

// The program's icon (programs/NAME/NAME.ico): the first icon group, which Explorer
// and the taskbar show.
#define TUNNEL_ICON 1

// The screen saver's settings dialog (settings_dialog.h) and its controls.
#define TUNNEL_SETTINGS_DIALOG 100
#define TUNNEL_SETTINGS_MONITOR_SHAPE 101
#define TUNNEL_SETTINGS_SQUARE_PIXELS 102
#define TUNNEL_SETTINGS_LARGEST 103
#define TUNNEL_SETTINGS_EQUAL_ROWS 104
