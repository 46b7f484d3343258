#include "sdl/display_connection.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tunnel::sdl {

namespace {

const char* Environment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Why a Wayland connection cannot work, found without trying one (the library would say so on
// standard error itself), or empty.
std::string WaylandProblem(const char* display) {
    if (Environment("WAYLAND_SOCKET")) return {};  // a connection handed over: only trying tells
    std::string socket = display;
    if (socket.front() != '/') {
        const char* runtime = Environment("XDG_RUNTIME_DIR");
        if (!runtime || runtime[0] != '/') {
            return "WAYLAND_DISPLAY is '" + socket + "' but XDG_RUNTIME_DIR, the folder it is in, is not set";
        }
        socket = std::string(runtime) + "/" + socket;
    }
    struct stat status;
    if (stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode)) {
        return "no Wayland compositor at '" + socket + "'";
    }
    return {};
}

// SDL wakes a thread that waits for events by sending an event to the program's window through a
// second connection of its own. Sent as the window is destroyed (as the program ends), that event
// can reach the X server after the window is gone and fail with BadWindow, which Xlib's own
// handler would make the program's end (when SDL closes that connection, after it has put back the
// handler it found). An event for a window that is gone only goes nowhere.
using XErrorHandler = int (*)(Display*, XErrorEvent*);
XErrorHandler xlibHandler = nullptr;

int IgnoreEventsToGoneWindows(Display* display, XErrorEvent* error) {
    if (error->error_code == BadWindow && error->request_code == X_SendEvent) return 0;
    return xlibHandler ? xlibHandler(display, error) : 0;
}

// Set before SDL starts on X, so that SDL's own handler passes errors on to it and SDL puts it
// back as it ends. Xlib is SDL's (the program links none): nothing to do where it is not loaded.
void TolerateEventsToGoneWindows() {
    if (xlibHandler) return;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"))) xlibHandler = set(IgnoreEventsToGoneWindows);
    // The handle stays open: the handler lives as long as the library.
}

}  // namespace

bool StartVideo(std::string& error, bool x11Only) {
    TolerateEventsToGoneWindows();
    if (SDL_Init(0) != 0) {
        error = std::string("cannot start SDL: ") + SDL_GetError();
        return false;
    }
    if (x11Only) {
        const char* display = Environment("DISPLAY");
        if (!display) {
            error = "no X display to draw on: DISPLAY is not set";
            return false;
        }
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        const std::string sdlError = SDL_GetError();
        error = sdlError == "x11 not available" ? "nothing answers at DISPLAY '" + std::string(display) + "'"
                                                : "x11 at DISPLAY '" + std::string(display) + "': " + sdlError;
        return false;
    }
    if (Environment("SDL_VIDEODRIVER")) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        error = std::string("cannot start SDL video: ") + SDL_GetError();
        return false;
    }
    std::string reasons;  // why the drivers with a display named in the environment failed
    const auto note = [&](const std::string& reason) { reasons += (reasons.empty() ? "" : "; ") + reason; };
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string driver = SDL_GetVideoDriver(i);
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
        const char* display = nullptr;
        if (driver == "x11") {
            display = Environment("DISPLAY");
            if (!display) continue;
        } else if (driver == "wayland") {
            display = Environment("WAYLAND_DISPLAY");
            if (!display) continue;
            if (const std::string problem = WaylandProblem(display); !problem.empty()) {
                note(problem);
                continue;
            }
        }
        // Above any SDL_VIDEODRIVER in the environment, which may be set but empty.
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, driver.c_str(), SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (!display) continue;
        const std::string sdlError = SDL_GetError();
        const char* variable = driver == "x11" ? "DISPLAY" : "WAYLAND_DISPLAY";
        // SDL says only "<driver> not available" when it cannot connect.
        note(sdlError == driver + " not available"
                 ? std::string("nothing answers at ") + variable + " '" + display + "'"
                 : driver + " at " + variable + " '" + display + "': " + sdlError);
    }
    error = "no display to open a window on: " + (reasons.empty() ? "neither DISPLAY nor WAYLAND_DISPLAY is set" : reasons);
    return false;
}

namespace {

const char* watchedProgram = "";  // Xlib's handler gets no data of ours
void (*lastWords)() = nullptr;
std::atomic<bool> connectionLost{false};

int ConnectionLost(void*) {
    // Both of SDL's connections to the server (the window's and the one other threads wake the
    // window through) can break at once; one line is enough.
    if (connectionLost.exchange(true)) {
        for (;;) pause();
    }
    const char* display = std::getenv("DISPLAY");
    std::fprintf(stderr, "%s: lost the connection to the display%s%s%s\n", watchedProgram, display ? " '" : "",
                 display ? display : "", display ? "'" : "");
    if (lastWords) lastWords();
    _exit(1);
}

}  // namespace

void WatchDisplayConnection(const char* program, void (*last)()) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "x11") != 0) return;
    // SDL has loaded Xlib; the handler is set through it, so that the program needs no Xlib of
    // its own to start on a machine without X.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    using Handler = int (*)(void*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetIOErrorHandler"))) {
        watchedProgram = program;
        lastWords = last;
        set(&ConnectionLost);
    }
    // The handle stays open: the handler lives as long as the library.
}

}  // namespace tunnel::sdl
