// The engine's frame against the plain one of reference/plain_frame.cpp: the time of each, in one process,
// interleaved round by round, and the ratio per program. Run it on one core of its own:
//
//   taskset -c 3 build/bin/plain_ratio [--rounds R] [--frames F] [PROGRAM...]
//   valgrind --tool=callgrind build/bin/plain_ratio --only engine|plain --frames F PROGRAM
//
// Every round draws frames 1..F of each program with both, from the start; before timing, the two
// must give the same screen page for every one of those frames. --only draws F frames of one side
// and times nothing, for an instruction count.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/crc32.h"
#include "machine.h"
#include "main_program.h"
#include "plain_frame.h"
#include "programs.h"

namespace tunnel {
namespace {

std::uint32_t Checksum(const std::uint8_t* page) { return Crc32(0, page, kPageBytes); }

struct Pages {
    alignas(64) std::uint8_t offscreen[kPageBytes];
    alignas(64) std::uint8_t screen[kPageBytes];
};

// Frames 1..frames with the engine; false if the program ended first.
bool EngineFrames(const TunnelConfig& config, int frames, Pages& pages, std::vector<std::uint32_t>* sums) {
    TunnelState state{};
    StartTunnel(state, config);
    for (int frame = 0; frame < frames; ++frame) {
        if (!DrawFrame(state, FrameBuffer{pages.offscreen})) return false;
        CopyPage(FrameBuffer{pages.offscreen}, FrameBuffer{pages.screen});
        if (sums) sums->push_back(Checksum(pages.screen));
    }
    return true;
}

bool PlainFrames(const TunnelConfig& config, int frames, Pages& pages, std::vector<std::uint32_t>* sums) {
    TunnelState state{};
    StartTunnel(state, config);
    for (int frame = 0; frame < frames; ++frame) {
        if (!plain::DrawFrame(state, pages.offscreen)) return false;
        plain::CopyPage(pages.offscreen, pages.screen);
        if (sums) sums->push_back(Checksum(pages.screen));
    }
    return true;
}

double Seconds(bool (*frames)(const TunnelConfig&, int, Pages&, std::vector<std::uint32_t>*), const TunnelConfig& config,
               int count, Pages& pages) {
    const auto start = std::chrono::steady_clock::now();
    frames(config, count, pages, nullptr);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Usage() {
    std::fprintf(stderr, "usage: plain_ratio [--rounds R] [--frames F] [--only engine|plain] [PROGRAM...]\n");
    return 2;
}

int Main(int argc, char** argv) {
    int rounds = 9;
    int frames = 2000;
    std::string only;
    std::vector<const TunnelConfig*> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "--rounds" || arg == "--frames" || arg == "--only") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--only") {
                if (value != "engine" && value != "plain") return Usage();
                only = value;
                continue;
            }
            const int number = std::atoi(value.c_str());
            if (number < 1) return Usage();
            (arg == "--rounds" ? rounds : frames) = number;
        } else if (const TunnelConfig* program = FindProgram(arg.c_str())) {
            programs.push_back(program);
        } else {
            std::fprintf(stderr, "plain_ratio: unknown argument %s\n", arg.c_str());
            return Usage();
        }
    }
    if (programs.empty()) programs.assign(std::begin(kPrograms), std::end(kPrograms));
    static Pages pages;

    if (!only.empty()) {
        for (const TunnelConfig* program : programs) {
            (only == "engine" ? EngineFrames : PlainFrames)(*program, frames, pages, nullptr);
        }
        return 0;
    }

    std::printf("%-14s %9s %9s %7s  (median of %d interleaved rounds of %d frames; min..max ratio; ratio of the fastest rounds)\n",
                "program", "engine", "plain", "ratio", rounds, frames);
    bool allSame = true;
    for (const TunnelConfig* program : programs) {
        std::vector<std::uint32_t> engine, plain;
        const bool engineRan = EngineFrames(*program, frames, pages, &engine);
        const bool plainRan = PlainFrames(*program, frames, pages, &plain);
        if (engineRan != plainRan || engine != plain) {
            std::printf("%-14s the engine's frames differ from the plain ones\n", program->name);
            allSame = false;
            continue;
        }
        std::vector<double> engineTimes, plainTimes, ratios;
        for (int round = 0; round < rounds; ++round) {
            // Alternate which side goes first, so that neither always follows the other.
            double e, p;
            if (round % 2 == 0) {
                e = Seconds(EngineFrames, *program, frames, pages);
                p = Seconds(PlainFrames, *program, frames, pages);
            } else {
                p = Seconds(PlainFrames, *program, frames, pages);
                e = Seconds(EngineFrames, *program, frames, pages);
            }
            engineTimes.push_back(e);
            plainTimes.push_back(p);
            ratios.push_back(e / p);
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
        const double fastest = *std::min_element(engineTimes.begin(), engineTimes.end()) /
                               *std::min_element(plainTimes.begin(), plainTimes.end());
        std::printf("%-14s %6.2f us %6.2f us %7.3f  (%.3f..%.3f; %.3f)\n", program->name, median(engineTimes) / frames * 1e6,
                    median(plainTimes) / frames * 1e6, median(ratios), *low, *high, fastest);
    }
    return allSame ? 0 : 1;
}

}  // namespace
}  // namespace tunnel

int main(int argc, char** argv) { return tunnel::Main(argc, argv); }
