// The browser page's per-frame work back to back in Node.js, on the same wasm code as the page: the
// drawing (DrawFrame, the core with the flat page operations) and the palette expansion of the
// screen page (platforms/web/palette_expansion.h), each timed over frames 1..F of each program,
// after W frames of warming up. Built by the web preset; run it on one core of its own:
//
//   taskset -c 3 node build-web/bin/web_frame_benchmark.js [--frames F] [--warm W] [--rounds R]
//
// Prints per program the median of the rounds, in microseconds a frame, to set beside the native
// frame_benchmark's and beside the page's own figures (tests/web/measure.mjs), which are the same
// work one frame at a time, 70 times a second.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vga_mode.h"
#include "machine.h"
#include "main_program.h"
#include "palette_expansion.h"
#include "programs.h"

namespace tunnel {

// A machine with nothing but memory: the palette is kept for the expansion, the rest does nothing.
struct Platform {
    std::uint32_t colours[256];
};

void SetVideoMode(Platform&, std::uint8_t) {}
void SetDacEntry(Platform& platform, std::uint8_t index, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    platform.colours[index] = 0xff000000u | std::uint32_t{WidenDacComponent(blue)} << 16 |
                              std::uint32_t{WidenDacComponent(green)} << 8 | WidenDacComponent(red);
}
void WaitRetrace(Platform&) {}
FrameBuffer ScreenPage(Platform&) { return {}; }
void ShowScreenPage(Platform&) {}
bool TakePageMemory(Platform&, FrameBuffer&) { return false; }
bool KeyAvailable(Platform&) { return false; }
void ReadKeystroke(Platform&) {}
void ReportFailure(Platform&, const char*, const char*) {}

namespace {

alignas(16) std::uint8_t offscreen[kPageBytes];
alignas(16) std::uint8_t screen[kPageBytes];
std::uint32_t picture[kPageBytes];
ColourPairs pairs;
volatile std::uint32_t sampled;  // where the samples of the pictures go, so that none is left out

struct Times {
    double drawing, expansion;  // ms over the timed frames
    std::uint32_t sample;       // a pixel of each picture, summed: what keeps the expansion
};

Times Round(const TunnelConfig& config, int warm, int frames) {
    TunnelState state{};
    StartTunnel(state, config);
    Times times{0, 0, 0};
    for (int frame = 0; frame < warm + frames; ++frame) {
        const double start = emscripten_get_now();
        DrawFrame(state, FrameBuffer{offscreen});
        const double drawn = emscripten_get_now();
        CopyPage(FrameBuffer{offscreen}, FrameBuffer{screen});
        const double copied = emscripten_get_now();
        ExpandPage(screen, pairs, picture);
        const double expanded = emscripten_get_now();
        if (frame >= warm) {
            times.drawing += drawn - start;
            times.expansion += expanded - copied;
        }
        times.sample += picture[(frame * 997) % kPageBytes];
    }
    return times;
}

int Main(int argc, char** argv) {
    int frames = 5000, warm = 500, rounds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (value < 1) {
            std::fprintf(stderr, "web_frame_benchmark: %s takes a number of 1 or more\n", argv[i]);
            return 2;
        }
        if (std::strcmp(argv[i], "--frames") == 0) {
            frames = value;
        } else if (std::strcmp(argv[i], "--warm") == 0) {
            warm = value;
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = value;
        } else {
            std::fprintf(stderr, "usage: web_frame_benchmark [--frames F] [--warm W] [--rounds R]\n");
            return 2;
        }
    }
    std::printf("%-14s %9s %9s %9s  (us a frame, median of %d rounds of %d frames after %d)\n", "program", "drawing",
                "expansion", "sum", rounds, frames, warm);
    for (const TunnelConfig* program : kPrograms) {
        Platform platform{};
        LoadPalette(platform, *program);
        MakeColourPairs(platform.colours, pairs);
        std::vector<double> drawing, expansion, sum;
        std::uint32_t sample = 0;
        for (int round = 0; round < rounds; ++round) {
            const Times times = Round(*program, warm, frames);
            sample += times.sample;
            drawing.push_back(times.drawing / frames * 1000);
            expansion.push_back(times.expansion / frames * 1000);
            sum.push_back((times.drawing + times.expansion) / frames * 1000);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        sampled = sample;
        std::printf("%-14s %9.1f %9.1f %9.1f\n", program->name, median(drawing), median(expansion), median(sum));
    }
    return 0;
}

}  // namespace
}  // namespace tunnel

int main(int argc, char** argv) { return tunnel::Main(argc, argv); }
