// Frames per second of each program with no display: one frame drawn and advanced per iteration.
#include <benchmark/benchmark.h>

#include <vector>

#include "main_program.h"
#include "programs.h"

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

const bool registered = [] {
    for (const TunnelConfig* program : kPrograms) {
        benchmark::RegisterBenchmark(program->name, DrawFrames, program)->MinTime(2.0);
    }
    return true;
}();

}  // namespace
}  // namespace tunnel

BENCHMARK_MAIN();
