#include "sdl/screensaver_window.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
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
    // A window destroyed as SDL makes its surface leaves SDL's graphics context unmade (BadDrawable
    // above), and SDL frees that context as the window is destroyed: one more sign of the same end.
    if (watchedWindowGone.load() && error->error_code == BadGC && error->request_code == X_FreeGC) return 0;
    return previousHandler ? previousHandler(display, error) : 0;
}

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// A window's visual in X's words: "24-bit TrueColor".
std::string VisualName(const XWindowAttributes& attributes) {
    const int kind = attributes.visual ? attributes.visual->c_class : TrueColor;
    static constexpr const char* kNames[] = {"StaticGray", "GrayScale", "StaticColor", "PseudoColor", "TrueColor",
                                             "DirectColor"};
    return std::to_string(attributes.depth) + "-bit " + (kind >= 0 && kind <= DirectColor ? kNames[kind] : "unknown");
}

// Why the program cannot draw into a window with these attributes, or empty. SDL's surface on an
// InputOnly window fails in Xlib (BadMatch on its graphics context), and one whose pixels index a
// colour map (PseudoColor, StaticColor, GrayScale, StaticGray) would show them through a map the
// program does not set: SDL's surface puts red, green and blue into the pixels' bits, as TrueColor
// (and DirectColor) pixels hold them.
std::string WhyNotDrawable(const XWindowAttributes& attributes) {
    if (attributes.c_class == InputOnly) return "it is an InputOnly window";
    const int kind = attributes.visual ? attributes.visual->c_class : TrueColor;
    if (kind == TrueColor || kind == DirectColor) return {};
    return "its visual is " + VisualName(attributes) + "; the program draws only into TrueColor or DirectColor windows";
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
    const bool gone = !found || watchedWindowGone.load();
    // The visual is the check connection's: read before it closes.
    const std::string undrawable = gone ? std::string() : WhyNotDrawable(attributes);
    const std::string visual = gone ? std::string() : VisualName(attributes);
    xlib.closeDisplay(check);
    const auto noWindow = [this, &error] {
        const char* display = std::getenv("DISPLAY");
        error = "there is no X window " + Hex(id_) + " on the display" + (display ? " '" + std::string(display) + "'" : "");
    };
    if (gone) {
        noWindow();
        return nullptr;
    }
    if (!undrawable.empty()) {
        error = "the X window " + Hex(id_) + " cannot be drawn into: " + undrawable;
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
    // The surface the window is drawn through, which SDL has for the pixel layouts it knows: a
    // visual whose bits it does not (Xvfb's 8-bit TrueColor, blue in the top bits) cannot be
    // drawn into. A window destroyed since the check is not there.
    const bool drawable = SDL_GetWindowSurface(window) != nullptr;
    const std::string why = SDL_GetError();
    xlib.sync(static_cast<Display*>(display_), False);
    if (!drawable || watchedWindowGone.load()) {
        if (watchedWindowGone.load()) {
            noWindow();
        } else {
            error = "the X window " + Hex(id_) + " cannot be drawn into: its visual is " + visual +
                    ", whose pixels SDL cannot draw (" + why + ")";
        }
        SDL_DestroyWindow(window);
        Settle();
        display_ = nullptr;
        return nullptr;
    }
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
