// Frames per second of each program with no display: one frame drawn and advanced per iteration,
// back to back (`glowtunnel/...`), and at the display's pace (`paced/glowtunnel/...`): one frame
// a refresh, as a program on a screen draws them, each timed alone, with caches and branch
// predictors as a refresh's idling leaves them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>
#include <string>
#include <vector>

#include "main_program.h"
#include "programs.h"
#include "vga_mode.h"

namespace tunnel {
namespace {

void DrawFrames(benchmark::State& bench, const TunnelConfig* config) {
    alignas(4) static std::uint8_t pixels[kPageBytes];
    TunnelState state{};
    StartTunnel(state, *config);
    for (auto _ : bench) {
        DrawFrame(state, FrameBuffer{pixels});
        benchmark::DoNotOptimize(pixels);
    }
    bench.counters["fps"] = benchmark::Counter(static_cast<double>(bench.iterations()), benchmark::Counter::kIsRate);
}

void DrawPacedFrames(benchmark::State& bench, const TunnelConfig* config) {
    using Clock = std::chrono::steady_clock;
    const auto refresh = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
        static_cast<double>(kRefreshRate.denominator) / kRefreshRate.numerator));
    alignas(4) static std::uint8_t pixels[kPageBytes];
    TunnelState state{};
    StartTunnel(state, *config);
    auto next = Clock::now();
    for (auto _ : bench) {
        next += refresh;
        std::this_thread::sleep_until(next);
        const auto start = Clock::now();
        DrawFrame(state, FrameBuffer{pixels});
        benchmark::DoNotOptimize(pixels);
        bench.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

const bool registered = [] {
    for (const TunnelConfig* program : kPrograms) {
        benchmark::RegisterBenchmark(program->name, DrawFrames, program)->MinTime(2.0);
    }
    for (const TunnelConfig* program : kPrograms) {
        // 2 s of frames at 70 Hz.
        benchmark::RegisterBenchmark((std::string("paced/") + program->name).c_str(), DrawPacedFrames, program)
            ->UseManualTime()
            ->Iterations(140)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
}  // namespace tunnel

BENCHMARK_MAIN();
