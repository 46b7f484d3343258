// The desktop platform: a window through SDL2.
//
// The window shows the screen page through the palette in the 4:3 shape of the monitor that the
// 320x200 mode filled, with sharp pixels and black bars, and follows the window's size. The
// retrace is a clock ticking at the mode's 70.086 Hz; WaitRetrace sleeps until its next tick.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <new>
#include <string>
#include <thread>

#include "config.h"
#include "dac_colour.h"
#include "machine.h"
#include "main_program.h"
#include "programs.h"
#include "refresh_clock.h"

namespace tunnel {

namespace {

constexpr int kWindowWidth = 960;
constexpr int kWindowHeight = 720;

}  // namespace

struct Platform {
    const char* program = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::uint32_t colours[256] = {};  // the palette widened to ARGB
    alignas(4) std::uint8_t screen[kPageBytes] = {};
    std::uint8_t* offscreen = nullptr;
    int keystrokes = 0;  // waiting in the keyboard buffer
    RefreshClock::time_point firstRefresh;
};

namespace {

bool Fail(const Platform& platform, const char* what) {
    std::fprintf(stderr, "%s: %s: %s\n", platform.program, what, SDL_GetError());
    return false;
}

// SDL falls back to drivers that show nothing (offscreen, dummy) when there is no display; a
// program nobody can see is not what anyone running it wants. Unless a driver is asked for by
// SDL_VIDEODRIVER, only drivers with a display to talk to are tried.
bool StartVideo(Platform& platform) {
    if (SDL_Init(0) != 0) return Fail(platform, "cannot start SDL");
    if (std::getenv("SDL_VIDEODRIVER")) {
        return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 || Fail(platform, "cannot start SDL video");
    }
    std::string reason;  // why the first driver tried failed
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const std::string driver = SDL_GetVideoDriver(i);
        if (driver == "offscreen" || driver == "dummy" || driver == "evdev") continue;
        if (driver == "x11" && !std::getenv("DISPLAY")) continue;
        if (driver == "wayland" && !std::getenv("WAYLAND_DISPLAY")) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
        if (reason.empty()) reason = SDL_GetError();
    }
    if (reason.empty()) reason = "neither DISPLAY nor WAYLAND_DISPLAY is set";
    std::fprintf(stderr, "%s: no display to open a window on: %s\n", platform.program, reason.c_str());
    return false;
}

bool OpenDisplay(Platform& platform) {
    if (!StartVideo(platform)) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    platform.window = SDL_CreateWindow(platform.program, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWindowWidth,
                                       kWindowHeight, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!platform.window) return Fail(platform, "cannot open a window");
    platform.renderer = SDL_CreateRenderer(platform.window, -1, 0);
    if (!platform.renderer) return Fail(platform, "cannot draw in the window");
    platform.texture = SDL_CreateTexture(platform.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                         kPageWidth, kPageHeight);
    if (!platform.texture) return Fail(platform, "cannot draw in the window");
    return true;
}

void CloseDisplay(Platform& platform) {
    if (platform.texture) SDL_DestroyTexture(platform.texture);
    if (platform.renderer) SDL_DestroyRenderer(platform.renderer);
    if (platform.window) SDL_DestroyWindow(platform.window);
    platform.texture = nullptr;
    platform.renderer = nullptr;
    platform.window = nullptr;
}

// The screen page through the palette, 4:3 and as large as the window allows.
void Present(Platform& platform) {
    if (!platform.window) return;
    void* pixels;
    int pitch;
    if (SDL_LockTexture(platform.texture, nullptr, &pixels, &pitch) == 0) {
        for (int y = 0; y < kPageHeight; ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
            const std::uint8_t* source = platform.screen + y * kPageWidth;
            for (int x = 0; x < kPageWidth; ++x) row[x] = platform.colours[source[x]];
        }
        SDL_UnlockTexture(platform.texture);
    }
    int width, height;
    SDL_GetRendererOutputSize(platform.renderer, &width, &height);
    SDL_Rect picture{0, 0, width, width * 3 / 4};
    if (picture.h > height) picture = {0, 0, height * 4 / 3, height};
    picture.x = (width - picture.w) / 2;
    picture.y = (height - picture.h) / 2;
    SDL_SetRenderDrawColor(platform.renderer, 0, 0, 0, 255);
    SDL_RenderClear(platform.renderer);
    SDL_RenderCopy(platform.renderer, platform.texture, nullptr, &picture);
    SDL_RenderPresent(platform.renderer);
}

bool IsModifier(SDL_Keycode key) {
    switch (key) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT: case SDLK_RALT:
    case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK: case SDLK_NUMLOCKCLEAR: case SDLK_SCROLLLOCK: case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// Takes what the window system has for us: keystrokes into the buffer, Alt+Enter, exposure.
void HandleEvent(Platform& platform, const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT:
        ++platform.keystrokes;  // closing the window ends the program as a keystroke does
        break;
    case SDL_KEYDOWN:
        if ((event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER) &&
            (event.key.keysym.mod & KMOD_ALT)) {
            if (!event.key.repeat) {
                const bool fullscreen = SDL_GetWindowFlags(platform.window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(platform.window, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
            }
        } else if (!IsModifier(event.key.keysym.sym)) {
            ++platform.keystrokes;
        }
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Present(platform);
        }
        break;
    default:
        break;
    }
}

void PumpEvents(Platform& platform) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(platform, event);
}

}  // namespace

void SetVideoMode(Platform& platform, std::uint8_t mode) {
    if (mode == kGraphicsMode) {
        platform.firstRefresh = RefreshClock::now();
        SDL_ShowWindow(platform.window);
        SDL_RaiseWindow(platform.window);
        Present(platform);
    } else {
        CloseDisplay(platform);
    }
}

void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    platform.colours[index] = 0xff000000u | std::uint32_t{WidenDacComponent(red)} << 16 |
                              std::uint32_t{WidenDacComponent(green)} << 8 | WidenDacComponent(blue);
}

void WaitRetrace(Platform& platform) {
    std::this_thread::sleep_until(NextRefresh(platform.firstRefresh, RefreshClock::now()));
}

FrameBuffer ScreenPage(Platform& platform) { return {platform.screen}; }

void ShowScreenPage(Platform& platform) { Present(platform); }

bool TakePageMemory(Platform& platform, FrameBuffer& page) {
    platform.offscreen = new (std::nothrow) std::uint8_t[kPageBytes];
    page.pixels = platform.offscreen;
    return platform.offscreen != nullptr;
}

bool KeyAvailable(Platform& platform) {
    PumpEvents(platform);
    return platform.keystrokes > 0;
}

void ReadKeystroke(Platform& platform) {
    while (platform.keystrokes == 0) {
        SDL_Event event;
        if (SDL_WaitEvent(&event)) HandleEvent(platform, event);
    }
    --platform.keystrokes;
}

void ReportFailure(Platform& platform, const char* program, const char* reason) {
    (void)platform;
    std::fprintf(stderr, "%s: %s\n", program, reason);
}

int RunProgram(const TunnelConfig& config) {
    Platform platform;
    platform.program = config.name;
    int exitCode = 1;
    if (OpenDisplay(platform)) {
        TunnelState state{};
        exitCode = RunTunnel(config, platform, state);
    }
    CloseDisplay(platform);
    delete[] platform.offscreen;
    SDL_Quit();
    return exitCode;
}

}  // namespace tunnel
