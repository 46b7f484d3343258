// Loaded into a window program (LD_PRELOAD) by tests/sdl_test.py: each client message sent to a
// window other than the root goes to a window that is not there, as SDL's wake-up events do when
// they reach the X server after the program's window is gone.
#include <X11/Xlib.h>
#include <dlfcn.h>

extern "C" Status XSendEvent(Display* display, Window window, Bool propagate, long mask, XEvent* event) {
    using Send = Status (*)(Display*, Window, Bool, long, XEvent*);
    static const Send send = reinterpret_cast<Send>(dlsym(RTLD_NEXT, "XSendEvent"));
    constexpr Window kNoWindow = 0x1ffffff0;
    if (event->type == ClientMessage && window != DefaultRootWindow(display)) window = kNoWindow;
    return send(display, window, propagate, mask, event);
}
