// Ctrl+Alt+F5's videos without a window: frames offered from an engine's thread at the display's
// pace, recordings started and stopped from another, and the videos decoded again with FFmpeg's
// libraries. A video holds exactly the frames offered between its start and its stop, through
// the palette, at the native rate; it never replaces a file; what goes wrong is one line.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "desktop/rerender_command.h"
#include "headless.h"
#include "main_program.h"
#include "options.h"
#include "page.h"
#include "programs.h"
#include "tool_run.h"
#include "shown_frames.h"
#include "vga_mode.h"
#include "video_decode.h"
#include "window_captures/window_recording.h"

namespace tunnel {
namespace {

using captures::RecordingName;
using captures::WindowRecording;
using testing_support::Bytes;
using testing_support::Decode;
using testing_support::Difference;
using testing_support::RunShowing;
using testing_support::ShownFrames;
using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::Video;
using testing_support::WaitFor;

// A refresh of the programs' mode (core/vga_mode.h) in whole nanoseconds, as Matroska keeps it.
constexpr long kFrameNanos = kRefreshNanoseconds.numerator / kRefreshNanoseconds.denominator;

// An engine's thread: offers the frames one after another, numbered from 1, at the display's pace
// (or as fast as it can), and counts what Offer asked of the window. Given holdAfter, it waits after
// that frame until Release.
class Engine {
public:
    Engine(WindowRecording& recording, const ShownFrames& shown, bool paced = true, long holdAfter = 0)
        : thread_([this, &recording, &shown, paced, holdAfter] {
              auto next = std::chrono::steady_clock::now();
              for (long n = 1; n <= static_cast<long>(shown.pages.size()) && !stop_; ++n) {
                  if (recording.Offer(shown.Page(n), shown.palette.data(), n)) ++wakes_;
                  offered_ = n;
                  if (n == holdAfter) {
                      while (!released_ && !stop_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      next = std::chrono::steady_clock::now();
                  }
                  if (paced) {
                      next += std::chrono::nanoseconds(kFrameNanos);
                      std::this_thread::sleep_until(next);
                  }
              }
          }) {}
    ~Engine() {
        stop_ = true;
        thread_.join();
    }
    long Offered() const { return offered_; }
    int Wakes() const { return wakes_; }
    void WaitUntilOffered(long n) const {
        ASSERT_TRUE(WaitFor([&] { return offered_ >= n; }));
    }
    void Release() { released_ = true; }

private:
    std::atomic<long> offered_{0};
    std::atomic<int> wakes_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

// The lines the recording has to say until `count` have come (or 20 s have gone).
std::vector<std::string> LinesUntil(WindowRecording& recording, std::size_t count) {
    std::vector<std::string> lines;
    WaitFor([&] {
        for (std::string& line : recording.TakeLines()) lines.push_back(std::move(line));
        return lines.size() >= count;
    });
    return lines;
}

std::string NameAt(const char* program, std::time_t when, int attempt = 1) {
    std::tm local{};
    localtime_r(&when, &local);
    return RecordingName(program, local, attempt);
}

// The video holds exactly frames first..first + count - 1, in order, at the native rate.
void ExpectFrames(const std::string& path, const ShownFrames& shown, long first, long count) {
    const Video video = Decode(path, true);
    ASSERT_EQ(video.error, "");
    EXPECT_EQ(video.codec, "ffv1");
    ASSERT_EQ(static_cast<long>(video.pictures.size()), count);
    for (long i = 0; i < count; ++i) {
        ASSERT_EQ(Difference(video.pictures[i], shown.Page(first + i), shown.palette.data(), 1, false, video.width,
                             video.height),
                  "")
            << "video frame " << i << ", frame " << first + i;
        ASSERT_EQ(video.times[i], std::llround(i * kFrameNanos * 1e-6)) << "video frame " << i;
    }
    EXPECT_EQ(testing_support::MatroskaDefaultDuration(ReadFile(path)), kFrameNanos);
    EXPECT_NEAR(static_cast<double>(video.duration) / AV_TIME_BASE, count * kFrameNanos * 1e-9, 0.0015);
}

// The commands the window says after a capture mean, to tunnelcap's parser, the frames captured:
// the one frame of a picture (a plain name for it), the frames of a video, in the window's shape.
TEST(RerenderCommand, TunnelcapTakesItForTheFramesCaptured) {
    struct Case {
        std::string command;
        long first, last;
        PixelAspect aspect;
    };
    const Case cases[] = {
        {desktop::RerenderPicture("glowtunnel", 1234, PixelAspect::Monitor), 1234, 1234, PixelAspect::Monitor},
        {desktop::RerenderPicture("bandtunnel", 1, PixelAspect::Square), 1, 1, PixelAspect::Square},
        {desktop::RerenderVideo("twintunnel", 1234, 1933, PixelAspect::Monitor, "twintunnel-2024-05-01-12-00-00.mkv"),
         1234, 1933, PixelAspect::Monitor},
        {desktop::RerenderVideo("pulsetunnel", 5, 5, PixelAspect::Square, "p.mkv"), 5, 5, PixelAspect::Square},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> words;
        for (std::size_t at = 0, end; at < c.command.size(); at = end + 1) {
            end = std::min(c.command.find(' ', at), c.command.size());
            words.push_back(c.command.substr(at, end - at));
        }
        ASSERT_EQ(words[0], "tunnelcap");
        const std::vector<std::string_view> arguments(words.begin() + 1, words.end());
        std::string error;
        const std::optional<capture::Options> options = capture::ParseOptions(arguments, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->from, c.first);
        EXPECT_EQ(options->frames, c.last);
        EXPECT_EQ(options->aspect, c.aspect);
        EXPECT_EQ(options->Shape().Width(), 1920);
        EXPECT_EQ(options->Shape().Height(), 1080);
    }
    EXPECT_EQ(desktop::RerenderPicture("glowtunnel", 1234, PixelAspect::Monitor),
              "tunnelcap glowtunnel --start-frame 1234 --size 1080p --png glowtunnel-1234-1080p.png");
}

TEST(WindowRecording, NamesAreTheProgramAndTheLocalTime) {
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 1;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 7;
    EXPECT_EQ(RecordingName("glowtunnel", when, 1), "glowtunnel-2024-05-01-09-05-07.mkv");
    EXPECT_EQ(RecordingName("glowtunnel", when, 3), "glowtunnel-2024-05-01-09-05-07-3.mkv");
}

// Started and stopped while the engine goes on: the video holds every frame offered in between,
// from the frame the start line names, and the saved line says how many. The queue holds every
// frame the engine has, so that it cannot fill however slowly the encoder goes; and the engine
// waits after frame 60 until the recording has started, so that it has frames left to record.
TEST(WindowRecording, AVideoHoldsExactlyTheFramesOfferedFromStartToStop) {
    const ShownFrames shown = RunShowing("checkertunnel", 400);
    ScratchFolder folder;
    media::VideoRecorderSettings settings;
    settings.queueFrames = 400;
    WindowRecording recording("checkertunnel", folder.Path(), settings);
    EXPECT_FALSE(recording.Recording());
    EXPECT_FALSE(recording.Busy());
    Engine engine(recording, shown, true, 60);
    engine.WaitUntilOffered(40);
    const std::time_t now = std::time(nullptr);
    recording.Toggle(now);
    engine.Release();
    const std::string name = folder / NameAt("checkertunnel", now);
    EXPECT_TRUE(recording.Recording());
    const std::vector<std::string> started = LinesUntil(recording, 1);
    ASSERT_EQ(started.size(), 1u);
    const std::string prefix = "recording " + name + " from frame ";
    ASSERT_EQ(started[0].rfind(prefix, 0), 0u) << started[0];
    const long first = std::stol(started[0].substr(prefix.size()));
    EXPECT_GT(first, 40);
    EXPECT_LE(first, 61);
    EXPECT_EQ(engine.Wakes(), 1) << "the window is woken once, for the first frame";
    engine.WaitUntilOffered(first + 150);
    EXPECT_EQ(engine.Wakes(), 1) << "and not again while it records";
    // While it records, its name is held by an empty file, and the video is a temporary.
    EXPECT_EQ(std::filesystem::file_size(name), 0u);
    EXPECT_EQ(folder.List().size(), 2u);
    recording.Toggle(now + 1);
    EXPECT_FALSE(recording.Recording());
    EXPECT_TRUE(recording.Busy()) << "its encoder is finishing";
    const std::vector<std::string> saved = LinesUntil(recording, 1);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_FALSE(recording.Busy());
    // "saved NAME: N frames, F to L (T s); at any size: tunnelcap ..."
    const std::string savedPrefix = "saved " + name + ": ";
    ASSERT_EQ(saved[0].rfind(savedPrefix, 0), 0u) << saved[0];
    const long count = std::stol(saved[0].substr(savedPrefix.size()));
    EXPECT_GE(count, 150);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f s", count * kFrameNanos * 1e-9);
    const std::string last = std::to_string(first + count - 1);
    const std::string stem = name.substr(0, name.size() - 4);
    const std::string command = "tunnelcap checkertunnel --start-frame " + std::to_string(first) + " --frames " +
                                std::to_string(count) + " --size 1080p --video " + stem + "-1080p.mp4";
    EXPECT_EQ(saved[0], savedPrefix + std::to_string(count) + " frames, " + std::to_string(first) + " to " + last +
                            " (" + seconds + "); at any size: " + command);
    EXPECT_EQ(folder.List(), std::vector<std::string>{NameAt("checkertunnel", now)});
    ExpectFrames(name, shown, first, count);
    // The command works, and renders those frames again at 1080p, as many as the video holds.
    std::vector<std::string> arguments;
    for (std::size_t at = command.find(' ') + 1, end; at < command.size(); at = end + 1) {
        end = command.find(' ', at);
        if (end == std::string::npos) end = command.size();
        arguments.push_back(command.substr(at, end - at));
    }
    const testing_support::ToolResult rendered = testing_support::RunTool(arguments, {folder.Path()});
    ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
    const Video again = Decode(stem + "-1080p.mp4", false);
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(again.width, 1920);
    EXPECT_EQ(again.height, 1080);
    EXPECT_EQ(static_cast<long>(again.times.size()), count);
}

// The program's end (Finish) ends the recording under way with every frame up to there; nothing is
// taken after it.
TEST(WindowRecording, TheProgramsEndFinishesTheVideo) {
    const ShownFrames shown = RunShowing("bandtunnel", 120);
    ScratchFolder folder;
    WindowRecording recording("bandtunnel", folder.Path());
    const std::time_t now = std::time(nullptr);
    recording.Toggle(now);  // before the first frame: the video starts at frame 1
    {
        Engine engine(recording, shown);
        engine.WaitUntilOffered(120);
    }
    recording.Finish();
    EXPECT_FALSE(recording.Recording());
    EXPECT_FALSE(recording.Offer(shown.Page(1), shown.palette.data(), 121));
    const std::string name = folder / NameAt("bandtunnel", now);
    EXPECT_EQ(recording.TakeLines(),
              (std::vector<std::string>{"recording " + name + " from frame 1",
                                        "saved " + name + ": 120 frames, 1 to 120 (1.712 s); at any size: tunnelcap "
                                        "bandtunnel --start-frame 1 --frames 120 --size 1080p --video " +
                                            name.substr(0, name.size() - 4) + "-1080p.mp4"}));
    ExpectFrames(name, shown, 1, 120);
}

// A name that is taken is never replaced: at the start the next free one is chosen and held, and a
// file written over the name while the video is recorded keeps it, the video then taking the next
// one.
TEST(WindowRecording, AVideoNeverReplacesAFile) {
    const ShownFrames shown = RunShowing("twintunnel", 60);
    ScratchFolder folder;
    const std::time_t now = std::time(nullptr);
    std::ofstream(folder / NameAt("twintunnel", now)) << "first";
    WindowRecording recording("twintunnel", folder.Path());
    recording.Toggle(now);
    {
        Engine engine(recording, shown, false);
        engine.WaitUntilOffered(60);
    }
    std::ofstream(folder / NameAt("twintunnel", now, 2)) << "second";
    recording.Toggle(now);
    const std::vector<std::string> lines = LinesUntil(recording, 2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "recording " + folder / NameAt("twintunnel", now, 2) + " from frame 1");
    const std::string placed = folder / NameAt("twintunnel", now, 3);
    EXPECT_EQ(lines[1], "saved " + placed + ": 60 frames, 1 to 60 (0.856 s); at any size: tunnelcap twintunnel "
                        "--start-frame 1 --frames 60 --size 1080p --video " + placed.substr(0, placed.size() - 4) + "-1080p.mp4");
    EXPECT_EQ(ReadFile(folder / NameAt("twintunnel", now)), "first");
    EXPECT_EQ(ReadFile(folder / NameAt("twintunnel", now, 2)), "second");
    ExpectFrames(folder / NameAt("twintunnel", now, 3), shown, 1, 60);
}

// An encoder that falls behind: the recording stops with one line, the engine goes on, and the
// video holds every frame up to there.
TEST(WindowRecording, AFullQueueStopsTheRecordingWithOneLine) {
    const ShownFrames shown = RunShowing("glowtunnel", 300);
    ScratchFolder folder;
    media::VideoRecorderSettings settings;
    settings.queueFrames = 6;
    settings.shape = media::PictureShape::Scaled(8, PixelAspect::Square);  // far slower to encode than to hand over
    WindowRecording recording("glowtunnel", folder.Path(), settings);
    const std::time_t now = std::time(nullptr);
    recording.Toggle(now);
    std::vector<std::string> lines;
    {
        Engine engine(recording, shown, false);
        engine.WaitUntilOffered(300);
        EXPECT_EQ(engine.Wakes(), 2) << "for the first frame and for the stop";
        lines = LinesUntil(recording, 1);
        EXPECT_FALSE(recording.Recording());
    }
    WaitFor([&] {
        for (std::string& line : recording.TakeLines()) lines.push_back(std::move(line));
        return !recording.Busy();
    });
    const std::string name = folder / NameAt("glowtunnel", now);
    ASSERT_FALSE(lines.empty());
    const std::string& last = lines.back();
    EXPECT_EQ(last.rfind("recording stopped: the encoder fell behind and its queue of 6 frames is full; '" + name +
                             "' holds the ",
                         0),
              0u)
        << last;
    const std::size_t at = last.find("holds the ") + 10;
    const long kept = std::stol(last.substr(at));
    EXPECT_GE(kept, 6);
    EXPECT_LT(kept, 300);
    EXPECT_LE(lines.size(), 2u);
    if (lines.size() == 2) {
        EXPECT_EQ(lines[0], "recording " + name + " from frame 1");
    }
    const Video video = Decode(name, true);
    ASSERT_EQ(static_cast<long>(video.pictures.size()), kept);
    for (long i = 0; i < kept; ++i) {
        ASSERT_EQ(Difference(video.pictures[i], shown.Page(1 + i), shown.palette.data(), 8, false, video.width,
                             video.height),
                  "")
            << "frame " << i + 1;
    }
}

// What cannot be recorded is one line, and nothing is left behind: a folder that is not there, a
// recording stopped before any frame came.
TEST(WindowRecording, WhatCannotBeRecordedIsOneLineAndLeavesNothing) {
    ScratchFolder folder;
    const std::time_t now = std::time(nullptr);
    {
        WindowRecording recording("pulsetunnel", folder / "gone");
        recording.Toggle(now);
        EXPECT_FALSE(recording.Recording());
        EXPECT_FALSE(recording.Busy());
        EXPECT_EQ(recording.TakeLines(), std::vector<std::string>{"cannot write '" + folder / "gone" + "/" +
                                                                  NameAt("pulsetunnel", now) +
                                                                  "': No such file or directory"});
    }
    {
        WindowRecording recording("pulsetunnel", folder.Path());
        recording.Toggle(now);
        recording.Toggle(now);
        EXPECT_EQ(LinesUntil(recording, 1),
                  std::vector<std::string>{"no frames were recorded; nothing was kept"});
        EXPECT_FALSE(recording.Busy());
    }
    EXPECT_EQ(folder.List(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tunnel
