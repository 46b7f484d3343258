#include "sdl/screensaver_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace tunnel::sdl {

namespace {

// Xlib, as SDL has loaded it: the program links no Xlib of its own (display_connection.cpp).
struct Xlib {
    using ErrorHandler = int (*)(Display*, XErrorEvent*);
    Display* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(Display*) = nullptr;
    Window (*defaultRootWindow)(Display*) = nullptr;
    Status (*getWindowAttributes)(Display*, Window, XWindowAttributes*) = nullptr;
    int (*selectInput)(Display*, Window, long) = nullptr;
    int (*sync)(Display*, Bool) = nullptr;
    int (*connectionNumber)(Display*) = nullptr;
    ErrorHandler (*setErrorHandler)(ErrorHandler) = nullptr;

    bool Load() {
        void* library = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
        if (!library) return false;
        // The handle stays open, as SDL's does.
        const auto take = [library](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        return take(openDisplay, "XOpenDisplay") && take(closeDisplay, "XCloseDisplay") &&
               take(defaultRootWindow, "XDefaultRootWindow") && take(getWindowAttributes, "XGetWindowAttributes") &&
               take(selectInput, "XSelectInput") && take(sync, "XSync") && take(setErrorHandler, "XSetErrorHandler") &&
               take(connectionNumber, "XConnectionNumber");
    }
};

Xlib xlib;

// Xlib's error handler is one for the process and gets no data of ours: the window it watches and
// whether that window has been found gone.
std::atomic<unsigned long> watchedWindow{0};
std::atomic<bool> watchedWindowGone{false};
Xlib::ErrorHandler previousHandler = nullptr;

int WindowErrors(Display* display, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && error->resourceid == watchedWindow.load()) {
        watchedWindowGone.store(true);
        return 0;
    }
    return previousHandler ? previousHandler(display, error) : 0;
}

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

}  // namespace

ScreensaverWindow::~ScreensaverWindow() {
    if (display_) Settle();
}

SDL_Window* ScreensaverWindow::Open(unsigned long id, std::string& error) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::string(driver) != "x11" || !xlib.Load()) {
        error = "an X window needs an X display (DISPLAY)";
        return nullptr;
    }
    if (!previousHandler) previousHandler = xlib.setErrorHandler(&WindowErrors);

    // Whether the window is there, on a connection of its own, before SDL asks about it.
    Display* check = xlib.openDisplay(nullptr);
    if (!check) {
        error = "cannot connect to the X display to find the window";
        return nullptr;
    }
    id_ = id != 0 ? id : xlib.defaultRootWindow(check);
    watchedWindow.store(id_);
    watchedWindowGone.store(false);
    XWindowAttributes attributes{};
    const bool found = xlib.getWindowAttributes(check, id_, &attributes) != 0;
    xlib.sync(check, False);
    xlib.closeDisplay(check);
    if (!found || watchedWindowGone.load()) {
        const char* display = std::getenv("DISPLAY");
        error = "there is no X window " + Hex(id_) + " on the display" + (display ? " '" + std::string(display) + "'" : "");
        return nullptr;
    }

    SDL_Window* window = SDL_CreateWindowFrom(reinterpret_cast<const void*>(id_));
    if (!window) {
        error = "cannot draw into the X window " + Hex(id_) + ": " + SDL_GetError();
        return nullptr;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        error = std::string("cannot reach the X window: ") + SDL_GetError();
        SDL_DestroyWindow(window);
        return nullptr;
    }
    display_ = info.info.x11.display;
    // Its size, its being exposed and its end, which SDL then hears of on its own connection. The
    // program selects nothing else: the keys and the pointer stay XScreenSaver's.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    xlib.selectInput(static_cast<Display*>(display_), id_, StructureNotifyMask | ExposureMask);
    xlib.sync(static_cast<Display*>(display_), False);
    return window;
}

void ScreensaverWindow::Handle(const SDL_Event& event) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg->subsystem != SDL_SYSWM_X11) return;
    const XEvent& x = event.syswm.msg->msg.x11.event;
    if (x.type == DestroyNotify && x.xdestroywindow.window == id_) watchedWindowGone.store(true);
}

bool ScreensaverWindow::Gone() const { return watchedWindowGone.load(); }

void ScreensaverWindow::Wait(int milliseconds) {
    if (!display_) return;
    // SDL has read all that had come (its pump empties Xlib's queue): what is left is on the socket.
    pollfd connection{xlib.connectionNumber(static_cast<Display*>(display_)), POLLIN, 0};
    poll(&connection, 1, milliseconds);
}

void ScreensaverWindow::Settle() {
    if (display_) xlib.sync(static_cast<Display*>(display_), False);
}

}  // namespace tunnel::sdl
