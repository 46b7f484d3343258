// What recording a window costs: a program runs on the headless platform at the display's pace
// (70.086 frames a second, absolute deadlines), handing every frame to the video recorder as a
// display would, and this measures the processor time that takes against the same run without it.
//   recorder_load [program] [seconds] [folder]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "programs.h"
#include "media/video_recorder.h"
#include "vga_mode.h"

namespace {

using Clock = std::chrono::steady_clock;

double ProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Load {
    double wall = 0;
    double processor = 0;
    // Microseconds the display's thread spends in Add: the median, the 99th percentile and the most.
    double medianAdd = 0;
    double add99 = 0;
    double longestAdd = 0;
    long frames = 0;
    bool full = false;
};

Load Run(const tunnel::TunnelConfig& config, long frames, tunnel::media::VideoRecorder* recorder) {
    Load load;
    const auto frameTime = std::chrono::nanoseconds(tunnel::kRefreshNanoseconds.numerator / tunnel::kRefreshNanoseconds.denominator);
    auto platform = std::make_unique<tunnel::Platform>();
    platform->keysAtFrame.emplace(frames, ' ');
    const Clock::time_point start = Clock::now();
    std::vector<double> adds;
    platform->onFrameShown = [&](tunnel::Platform& shown) {
        if (recorder) {
            const Clock::time_point before = Clock::now();
            if (!recorder->Add(shown.screen.data(), shown.palette.data())) load.full = true;
            adds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - before).count());
        }
        std::this_thread::sleep_until(start + frameTime * shown.framesShown);
    };
    auto state = std::make_unique<tunnel::TunnelState>();
    const double processorBefore = ProcessorSeconds();
    tunnel::RunTunnel(config, *platform, *state);
    if (recorder) {
        recorder->Stop();
        recorder->Wait();
    }
    load.wall = std::chrono::duration<double>(Clock::now() - start).count();
    load.processor = ProcessorSeconds() - processorBefore;
    load.frames = platform->framesShown;
    if (!adds.empty()) {
        std::sort(adds.begin(), adds.end());
        load.medianAdd = adds[adds.size() / 2];
        load.add99 = adds[adds.size() * 99 / 100];
        load.longestAdd = adds.back();
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    const char* name = argc > 1 ? argv[1] : "glowtunnel";
    const double seconds = argc > 2 ? std::atof(argv[2]) : 20;
    const std::string folder = argc > 3 ? argv[3] : std::filesystem::temp_directory_path().string();
    const tunnel::TunnelConfig* config = tunnel::FindProgram(name);
    if (!config || seconds <= 0) {
        std::fprintf(stderr, "usage: recorder_load [program] [seconds] [folder]\n");
        return 2;
    }
    const long frames = static_cast<long>(seconds * tunnel::kRefreshRate.numerator / tunnel::kRefreshRate.denominator);
    const Load plain = Run(*config, frames, nullptr);
    const std::string path = folder + "/recorder-load-" + std::to_string(getpid()) + ".mkv";
    tunnel::media::VideoRecorder recorder;
    if (!recorder.Start(path, "recorder_load")) {
        std::fprintf(stderr, "recorder_load: %s\n", recorder.Error().c_str());
        return 2;
    }
    const Load recording = Run(*config, frames, &recorder);
    const bool kept = recorder.Error().empty();
    std::error_code ignored;
    const auto size = std::filesystem::file_size(path, ignored);
    std::filesystem::remove(path, ignored);

    std::printf("%s, %ld frames at %.3f a second (%.1f s)\n", name, frames,
                static_cast<double>(tunnel::kRefreshRate.numerator) / tunnel::kRefreshRate.denominator, recording.wall);
    std::printf("without recording: %5.1f %% of a core\n", 100 * plain.processor / plain.wall);
    std::printf("recording:         %5.1f %% of a core (the encoder's thread included)\n",
                100 * recording.processor / recording.wall);
    std::printf("handing a frame to the recorder: %.1f us (median), %.1f us (99th percentile), %.1f us at most\n",
                recording.medianAdd, recording.add99, recording.longestAdd);
    std::printf("video: %s, %.1f MB%s\n", kept ? "complete" : recorder.Error().c_str(), size / 1e6,
                recording.full ? ", the queue filled" : "");
    return kept && !recording.full ? 0 : 1;
}
