#include "sdl/renderer_probe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "sdl/display_connection.h"
#include "sdl/signal_keystrokes.h"

namespace tunnel::sdl {

RendererReport ReportRenderer(SDL_Renderer* renderer) {
    RendererReport report;
    SDL_RendererInfo info;
    if (!renderer || SDL_GetRendererInfo(renderer, &info) != 0) return report;
    report.created = true;
    report.name = info.name;
    report.accelerated = (info.flags & SDL_RENDERER_ACCELERATED) != 0;
    if (report.name.rfind("opengl", 0) == 0 && SDL_GL_GetCurrentContext()) {
        // The renderer's context is current: GL_RENDERER names what rasterises.
        using GetString = const unsigned char* (*)(unsigned);
        constexpr unsigned kGlRenderer = 0x1F01;
        if (auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"))) {
            if (const unsigned char* text = get(kGlRenderer)) report.glRenderer = reinterpret_cast<const char*>(text);
        }
    }
    return report;
}

namespace {

// How often, in milliseconds, the wait for the probe's answer looks whether a signal has come, and
// how long after one it waits for the probe still (it takes about a tenth of a second).
constexpr int kSignalLook = 20;
constexpr int kGraceAfterSignal = 1000;

// What the default renderer is, made for a window of its own that is never shown.
RendererReport ProbeRenderer() {
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe) return {};
    SDL_Renderer* renderer = SDL_CreateRenderer(probe, -1, 0);
    const RendererReport report = ReportRenderer(renderer);
    if (renderer) SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(probe);
    return report;
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(fd, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The report as the child writes it: "CA\nNAME\nGL_RENDERER\n", C and A each 0 or 1.
std::string Encode(const RendererReport& report) {
    return std::string(report.created ? "1" : "0") + (report.accelerated ? "1" : "0") + "\n" + report.name + "\n" +
           report.glRenderer + "\n";
}

// What the child wrote; a probe that said nothing whole has found no renderer worth using.
RendererReport Decode(const std::string& answer) {
    RendererReport report;
    const std::size_t first = answer.find('\n');
    const std::size_t second = first == std::string::npos ? first : answer.find('\n', first + 1);
    const std::size_t third = second == std::string::npos ? second : answer.find('\n', second + 1);
    if (third == std::string::npos || first != 2) return report;
    report.created = answer[0] == '1';
    report.accelerated = answer[1] == '1';
    report.name = answer.substr(first + 1, second - first - 1);
    report.glRenderer = answer.substr(second + 1, third - second - 1);
    return report;
}

}  // namespace

RendererReport ProbeDefaultRenderer() {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return {};
    }
    if (child == 0) {
        // Ctrl-C or SIGTERM ends the probe at once; the program takes them as keystrokes.
        DefaultSignals();
        // What the driver has to say, it says again in the program if the program loads it.
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) dup2(quiet, STDERR_FILENO);
        std::string error;
        RendererReport report;
        if (StartVideo(error)) report = ProbeRenderer();
        _exit(WriteAll(channel[1], Encode(report)) ? 0 : 1);
    }
    close(channel[1]);
    std::string answer;
    char buffer[512];
    // A signal meanwhile ends the program as a key does, at its first frame: a probe that hangs (a
    // GL driver's) must not keep it from there. It is given a while to end by itself first, so that
    // it is not killed half way through its talk with the X server.
    int lookedAfterSignal = 0;
    for (;;) {
        pollfd answering{channel[0], POLLIN, 0};
        const int ready = poll(&answering, 1, kSignalLook);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) {
            if (!SignalWaiting() || ++lookedAfterSignal * kSignalLook < kGraceAfterSignal) continue;
            kill(child, SIGKILL);
            break;
        }
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A probe that crashed has found nothing either.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    return Decode(answer);
}

}  // namespace tunnel::sdl
