// How the window shows a frame: drawn with the desktop's own scaler (desktop/picture_scaler.h) into
// a 32-bit DIB section of the picture's size, the page through the palette with sharp pixels, and
// copied into the window with BitBlt; the black bars around it are painted only when the window is
// laid out again or repainted.
#pragma once

#include <windows.h>

namespace tunnel::windows {

struct Surface;
struct Window;

void FreeSurface(Surface& surface);

// Shows the frame on the display in the window: `whole` paints the bars too. A window whose inside
// has changed gets its picture placed again, and a surface of its size. False when nothing was
// shown (no inside, or no surface: said once).
bool Paint(Window& window, HDC dc, bool whole);

}  // namespace tunnel::windows
