// Video from tunnelcap and from the recorder that a display uses, decoded again with the same
// FFmpeg libraries: lossless video holds exactly the frames through the palette, every video keeps
// the time line (frame count, time stamps, duration, rate in the container), and "high" stays close
// to the frames with the colour layout it promises.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "headless.h"
#include "main_program.h"
#include "page.h"
#include "programs.h"
#include "vga_mode.h"
#include "tool_run.h"
#include "shown_frames.h"
#include "video_decode.h"
#include "media/video_recorder.h"

namespace tunnel {
namespace {

using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using testing_support::ToolSettings;
using testing_support::Difference;
using testing_support::RunShowing;
using testing_support::ShownFrames;
using testing_support::IndexAt;
using testing_support::MatroskaDefaultDuration;
using testing_support::Video;
using testing_support::WaitFor;

// Decodes the video, failing the test where it cannot be read or decoded as it should.
Video Decode(const std::string& path, bool pictures) {
    Video video = testing_support::Decode(path, pictures);
    EXPECT_EQ(video.error, "");
    return video;
}
using testing_support::Bytes;

// The programs' refresh (core/vga_mode.h), frames a second.
constexpr long long kRefreshNumerator = kRefreshRate.numerator, kRefreshDenominator = kRefreshRate.denominator;

struct Rate {
    long long numerator, denominator;
    double Value() const { return static_cast<double>(numerator) / denominator; }
};
constexpr Rate kNative{kRefreshNumerator, kRefreshDenominator};

// How far an RGB picture is from the page through the palette: the sum of squared differences and,
// per component, the sum of signed differences.
struct Distance {
    double squares = 0;
    double signedSums[3] = {};
    double samples = 0;

    void Add(const Bytes& rgb, const std::uint8_t* page, const std::uint8_t* palette6, int scale, bool aspect,
             int width, int height) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const std::uint8_t index = IndexAt(page, scale, aspect, x, y);
                for (int c = 0; c < 3; ++c) {
                    const std::uint8_t component = palette6[3 * index + c];
                    const double difference = rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] -
                                              static_cast<double>((component << 2) | (component >> 4));
                    squares += difference * difference;
                    signedSums[c] += difference;
                }
            }
        }
        samples += static_cast<double>(width) * height;
    }
    // Peak signal-to-noise ratio in dB.
    double Psnr() const { return 10 * std::log10(255.0 * 255.0 * 3 * samples / squares); }
    // The largest mean difference of a component: a colour shift rather than noise.
    double Bias() const {
        double most = 0;
        for (double sum : signedSums) most = std::max(most, std::abs(sum / samples));
        return most;
    }
};

struct Recorded {
    std::string raw;
    std::string palette;
    const std::uint8_t* Page(long i) const {
        return reinterpret_cast<const std::uint8_t*>(raw.data()) + static_cast<std::size_t>(i) * kPageBytes;
    }
    const std::uint8_t* Palette() const { return reinterpret_cast<const std::uint8_t*>(palette.data()); }
    long Frames() const { return static_cast<long>(raw.size() / kPageBytes); }
};

// Runs tunnelcap with --raw and --palette beside the given options.
Recorded RunWithRaw(const ScratchFolder& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--raw", "frames.raw", "--palette", "palette.bin"});
    const ToolResult result = RunTool(arguments, {folder.Path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return {ReadFile(folder / "frames.raw"), ReadFile(folder / "palette.bin")};
}

struct LosslessCase {
    const char* name;
    std::vector<std::string> options;
    const char* codec;
    const char* pixelFormat;
    int scale;
    bool aspect;
};

// A lossless video holds exactly the frames, through the palette, pixel for pixel.
TEST(Video, LosslessVideoDecodesToExactlyTheFrames) {
    const LosslessCase cases[] = {
        {"mkv", {"--video", "v.mkv"}, "ffv1", "bgr0", 1, false},
        {"mkv-scale-2-aspect", {"--video", "v.mkv", "--size", "2x", "--aspect", "4:3"}, "ffv1", "bgr0", 2, true},
        {"mp4-lossless", {"--video", "v.mp4", "--quality", "lossless"}, "h264", "gbrp", 1, false},
        {"mp4-lossless-scale-3-aspect", {"--video", "v.mp4", "--quality", "lossless", "--size", "3x", "--aspect", "4:3"},
         "h264", "gbrp", 3, true},
    };
    for (const LosslessCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::vector<std::string> arguments = {"glowtunnel", "--start-frame", "461", "--frames", "60"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Recorded recorded = RunWithRaw(folder, arguments);
        ASSERT_EQ(recorded.Frames(), 60);
        const std::string name = c.options[1];
        const Video video = Decode(folder / name, true);
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.pixelFormat, c.pixelFormat);
        EXPECT_EQ(video.colourSpace, AVCOL_SPC_RGB);
        ASSERT_EQ(video.width, kPageWidth * c.scale);
        ASSERT_EQ(video.height, (c.aspect ? 240 : 200) * c.scale);
        ASSERT_EQ(video.pictures.size(), 60u);
        for (long i = 0; i < 60; ++i) {
            ASSERT_EQ(Difference(video.pictures[i], recorded.Page(i), recorded.Palette(), c.scale, c.aspect,
                                 video.width, video.height),
                      "")
                << "video frame " << i;
        }
        EXPECT_EQ(folder.List(), (std::vector<std::string>{"frames.raw", "palette.bin", name}));
    }
}

struct TimelineCase {
    const char* name;
    const char* file;
    std::vector<std::string> options;
    Rate rate;
};

// Every video keeps the time line: as many frames as last the real running time (all of them at
// the native rate), each one's time stamp at its slot, the rate and duration in the container; at
// 60 and 50 a second, each video frame shows the frame on the display at the middle of its slot.
TEST(Video, EveryVideoKeepsTheTimeLine) {
    constexpr long kFrames = 211;  // 3.01 s
    const TimelineCase cases[] = {
        {"mkv-native", "v.mkv", {}, kNative},
        {"mkv-60", "v.mkv", {"--rate", "60"}, {60, 1}},
        {"mkv-50", "v.mkv", {"--rate", "50"}, {50, 1}},
        {"mp4-lossless-native", "v.mp4", {"--quality", "lossless"}, kNative},
        {"mp4-lossless-60", "v.mp4", {"--quality", "lossless", "--rate", "60"}, {60, 1}},
        {"mp4-high-native", "v.mp4", {"--size", "2x"}, kNative},
        {"mp4-high-50", "v.mp4", {"--rate", "50", "--size", "2x", "--aspect", "4:3"}, {50, 1}},
    };
    for (const TimelineCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFolder folder;
        std::vector<std::string> arguments = {"twintunnel", "--frames", std::to_string(kFrames), "--video", c.file};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Recorded recorded = RunWithRaw(folder, arguments);
        ASSERT_EQ(recorded.Frames(), kFrames);
        const bool lossless = std::string(c.file) == "v.mkv" || c.options[1] == "lossless";
        const Video video = Decode(folder / c.file, lossless);
        const long pictures = static_cast<long>(video.times.size());

        // As many frames as last the running time, to within half a frame of the video.
        const double running = kFrames / kNative.Value();
        EXPECT_LE(std::abs(pictures / c.rate.Value() - running), 0.5 / c.rate.Value()) << pictures << " frames";
        if (c.rate.numerator == kNative.numerator) {
            EXPECT_EQ(pictures, kFrames);
        }

        const bool matroska = std::string(c.file) == "v.mkv";
        for (long k = 0; k < pictures; ++k) {
            // Frame k starts at k / rate seconds: in Matroska to the millisecond (its muxer counts
            // in milliseconds), in MP4 exactly.
            const long double exact = static_cast<long double>(k) * c.rate.denominator / c.rate.numerator;
            const long double stamp = static_cast<long double>(video.times[k]) * video.timeBase.num / video.timeBase.den;
            if (matroska) {
                ASSERT_EQ(video.timeBase.den, 1000);
                ASSERT_EQ(video.times[k], std::llround(exact * 1000)) << "frame " << k;
            } else {
                ASSERT_EQ(static_cast<__int128>(video.times[k]) * video.timeBase.num * c.rate.numerator,
                          static_cast<__int128>(k) * video.timeBase.den * c.rate.denominator)
                    << "frame " << k << " at " << static_cast<double>(stamp);
            }
        }
        const long double length = static_cast<long double>(pictures) * c.rate.denominator / c.rate.numerator;
        if (matroska) {
            // The frame duration in whole nanoseconds, the length to the millisecond.
            EXPECT_EQ(MatroskaDefaultDuration(ReadFile(folder / c.file)),
                      1'000'000'000LL * c.rate.denominator / c.rate.numerator);
            EXPECT_NEAR(static_cast<double>(video.duration) / AV_TIME_BASE, static_cast<double>(length), 0.0015);
            EXPECT_NEAR(av_q2d(video.averageRate), c.rate.Value(), 1e-5 * c.rate.Value());
        } else {
            EXPECT_EQ(av_cmp_q(video.averageRate, AVRational{static_cast<int>(c.rate.numerator),
                                                             static_cast<int>(c.rate.denominator)}),
                      0)
                << video.averageRate.num << "/" << video.averageRate.den;
            EXPECT_EQ(static_cast<__int128>(video.streamDuration) * video.timeBase.num * c.rate.numerator,
                      static_cast<__int128>(pictures) * video.timeBase.den * c.rate.denominator)
                << video.streamDuration;
        }

        if (!lossless) continue;
        // Which frame each video frame shows: the one on the display at the middle of its slot.
        for (long k = 0; k < pictures; ++k) {
            const long long middle = (2 * k + 1) * c.rate.denominator * kRefreshNumerator /
                                     (2 * c.rate.numerator * kRefreshDenominator);
            const long frame = static_cast<long>(std::min<long long>(middle, kFrames - 1));
            ASSERT_EQ(Difference(video.pictures[k], recorded.Page(frame), recorded.Palette(), 1, false, video.width,
                                 video.height),
                      "")
                << "video frame " << k << " should show frame " << frame;
        }
    }
}

// A stretch asked for by time is its length times the rate in pictures wherever it starts, each
// showing the frame on the display at the middle of its slot; the slots start at --start, which
// may fall within a frame's display (then the first picture can show the frame before the first
// that starts at or after it), or where frame --start-frame starts, and end at --length from there
// or where the last of --frames ends. The long stretches count their pictures; the short ones also check
// each picture's frame, pixel for pixel by a hash of its colours.
TEST(Video, ATimeSpanIsItsLengthTimesTheRateFromAnyStart) {
    struct Case {
        std::vector<std::string> options;
        Rate rate;
        long pictures;
        long long startMilliseconds;  // the slots' origin: --start, or
        long fromFrame;               // where this frame starts, when not 0
    };
    const Case cases[] = {
        {{"--start", "0:01", "--length", "30"}, {60, 1}, 1800, 1000, 0},
        {{"--start", "1:00", "--length", "30"}, {60, 1}, 1800, 60000, 0},
        {{"--start", "2:00", "--length", "30"}, {60, 1}, 1800, 120000, 0},
        {{"--start", "1:00", "--length", "30"}, {50, 1}, 1500, 60000, 0},
        {{"--start", "0:01"}, {60, 1}, 600, 1000, 0},  // ten seconds without a length
        {{"--length", "3"}, {60, 1}, 180, 0, 0},
        {{"--start", "0:10", "--length", "3"}, {60, 1}, 180, 10000, 0},
        {{"--start", "1:00", "--length", "2"}, {60, 1}, 120, 60000, 0},
        {{"--start", "2:00", "--length", "1.5"}, {50, 1}, 75, 120000, 0},
        {{"--start", "0.5", "--length", "2.5"}, {50, 1}, 125, 500, 0},
        {{"--start", "0:10.007", "--length", "1"}, {60, 1}, 60, 10007, 0},
        {{"--start-frame", "100", "--length", "1"}, {50, 1}, 50, 0, 100},
        // Frames 142 to 150, 0.1284 s.
        {{"--start-frame", "142", "--frames", "9"}, {60, 1}, 8, 0, 142},
        // 60 frames, 0.8561 s.
        {{"--start-frame", "461", "--frames", "60"}, {60, 1}, 51, 0, 461},
    };
    constexpr long kMostChecked = 200;  // pictures decoded and compared, a case
    // The frame on the display at the middle of slot p, in ticks of 1/(125875 x 1000) s: frame n
    // starts at (n - 1) x 1796 x 1000 ticks.
    const auto frameShown = [](const Case& c, long p) {
        const __int128 origin = c.fromFrame > 0 ? __int128(c.fromFrame - 1) * kRefreshDenominator * 1000
                                                : __int128(c.startMilliseconds) * kRefreshNumerator;
        const __int128 twiceRate = 2 * c.rate.numerator;
        const __int128 middle = origin * twiceRate + __int128(2 * p + 1) * c.rate.denominator * kRefreshNumerator * 1000;
        return static_cast<long>(middle / (twiceRate * kRefreshDenominator * 1000)) + 1;
    };
    // A hash of each frame that a checked picture shows, in 8-bit RGB, from one run of the program.
    std::map<long, std::size_t> hashes;
    for (const Case& c : cases) {
        if (c.pictures > kMostChecked) continue;
        for (long p = 0; p < c.pictures; ++p) hashes[frameShown(c, p)] = 0;
    }
    {
        auto platform = std::make_unique<Platform>();
        platform->keysAtFrame.emplace(hashes.rbegin()->first, ' ');
        platform->onFrameShown = [&](Platform& shown) {
            const auto wanted = hashes.find(shown.framesShown);
            if (wanted == hashes.end()) return;
            std::string rgb(kPageBytes * 3, '\0');
            for (std::size_t i = 0; i < kPageBytes; ++i) {
                for (int c = 0; c < 3; ++c) {
                    const std::uint8_t component = shown.palette[3 * shown.screen[i] + c];
                    rgb[3 * i + c] = static_cast<char>((component << 2) | (component >> 4));
                }
            }
            wanted->second = std::hash<std::string>{}(rgb);
        };
        auto state = std::make_unique<TunnelState>();
        RunTunnel(*FindProgram("glowtunnel"), *platform, *state);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options) + " --rate " + std::to_string(c.rate.numerator));
        ScratchFolder folder;
        std::vector<std::string> arguments = {"glowtunnel", "--video", "v.mkv", "--aspect", "square", "--rate",
                                              std::to_string(c.rate.numerator)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult result = RunTool(arguments, {folder.Path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        if (c.pictures > kMostChecked) {
            EXPECT_EQ(testing_support::CountPackets(folder / "v.mkv"), c.pictures);  // FFV1: a packet a picture
            continue;
        }
        const Video video = Decode(folder / "v.mkv", true);
        EXPECT_EQ(static_cast<long>(video.times.size()), c.pictures);
        ASSERT_EQ(video.width, kPageWidth);
        ASSERT_EQ(video.height, kPageHeight);
        for (long p = 0; p < static_cast<long>(video.pictures.size()) && p < c.pictures; ++p) {
            const Bytes& picture = video.pictures[static_cast<std::size_t>(p)];
            const std::size_t hash = std::hash<std::string>{}(std::string(picture.begin(), picture.end()));
            ASSERT_EQ(hash, hashes[frameShown(c, p)]) << "picture " << p << " should show frame " << frameShown(c, p);
        }
    }
}

// "high" is H.264 for uploads: 4:4:4 colour at scale 1, 4:2:0 from scale 2 up, BT.709 in limited
// range, and close to the frames.
TEST(Video, HighQualityIsCloseToTheFramesWithTheColourLayoutItPromises) {
    struct Case {
        int scale;
        bool aspect;
        const char* pixelFormat;
        const char* profile;
    };
    for (const Case c : {Case{1, false, "yuv444p", "High 4:4:4 Predictive"}, Case{2, false, "yuv420p", "High"},
                         Case{3, true, "yuv420p", "High"}}) {
        SCOPED_TRACE("--size " + std::to_string(c.scale) + "x");
        ScratchFolder folder;
        std::vector<std::string> arguments = {"pulsetunnel", "--start-frame", "641", "--frames", "60", "--video",
                                              "v.mp4", "--size", std::to_string(c.scale) + "x"};
        arguments.insert(arguments.end(), {"--aspect", c.aspect ? "4:3" : "square"});
        const Recorded recorded = RunWithRaw(folder, arguments);
        const Video video = Decode(folder / "v.mp4", true);
        EXPECT_EQ(video.codec, "h264");
        EXPECT_EQ(video.pixelFormat, c.pixelFormat);
        EXPECT_EQ(video.profile, c.profile);
        EXPECT_EQ(video.colourSpace, AVCOL_SPC_BT709);
        EXPECT_EQ(video.colourRange, AVCOL_RANGE_MPEG);
        ASSERT_EQ(video.pictures.size(), 60u);
        Distance distance;
        for (long i = 0; i < 60; ++i) {
            distance.Add(video.pictures[i], recorded.Page(i), recorded.Palette(), c.scale, c.aspect, video.width,
                         video.height);
        }
        RecordProperty("psnr_scale_" + std::to_string(c.scale), std::to_string(distance.Psnr()));
        RecordProperty("bias_scale_" + std::to_string(c.scale), std::to_string(distance.Bias()));
        EXPECT_GT(distance.Psnr(), 31.0) << "dB";
        // BT.709 both ways: no colour shifted on average (another matrix shifts them by 0.6 levels).
        EXPECT_LT(distance.Bias(), 0.25);
    }
}

// Libraries that cannot be loaded are one line and exit code 2, nothing left.
TEST(Video, LibrariesThatCannotBeLoadedAreOneLine) {
    ScratchFolder libraries;
    std::ofstream(libraries / ("libavformat.so." + std::to_string(LIBAVFORMAT_VERSION_MAJOR))) << "not a library";
    ScratchFolder folder;
    ToolSettings settings{folder.Path()};
    settings.environment = {"LD_LIBRARY_PATH=" + libraries.Path()};
    const ToolResult result = RunTool({"glowtunnel", "--video", "v.mkv"}, settings);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err.rfind("tunnelcap: cannot load FFmpeg's libavformat.so.", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(folder.List(), std::vector<std::string>{});
    // The other outputs do without them.
    EXPECT_EQ(RunTool({"glowtunnel", "--animation", "a.gif"}, settings).exitCode, 0);
}

void ExpectVideoOf(const std::string& path, const ShownFrames& shown, long frames) {
    const Video video = Decode(path, true);
    ASSERT_EQ(static_cast<long>(video.pictures.size()), frames);
    for (long i = 0; i < frames; ++i) {
        ASSERT_EQ(Difference(video.pictures[i], shown.pages[i].data(), shown.palette.data(), 1, false, video.width,
                             video.height),
                  "")
            << "frame " << i;
        ASSERT_EQ(video.times[i], std::llround(i * 1000.0L * kRefreshDenominator / kRefreshNumerator));
    }
}

// The recorder a display uses: every frame handed to it, in a lossless video at the native rate,
// appearing under its name only when it is stopped. Add takes every frame while its queue has room:
// the frames are handed over as fast as the queue takes them, up to the queue's last slot, and now
// and then only once the encoder has taken every frame and waits for the next.
TEST(VideoRecorder, RecordsEveryFrameItIsGiven) {
    const ShownFrames shown = RunShowing("checkertunnel", 300);
    ScratchFolder folder;
    media::VideoRecorder recorder;
    const long queue = media::VideoRecorderSettings{}.queueFrames;
    ASSERT_TRUE(recorder.Start(folder / "checker.mkv", "video_test")) << recorder.Error();
    for (long n = 1; n <= static_cast<long>(shown.pages.size()); ++n) {
        const Bytes& page = shown.pages[static_cast<std::size_t>(n - 1)];
        // A frame leaves the queue just after it is encoded: with frames 1..n + 1 - queue encoded, at
        // most queue - 1 wait in it, and frame n has a slot.
        ASSERT_TRUE(WaitFor([&] { return recorder.FramesEncoded() >= n + 1 - queue; })) << "frame " << n;
        if (n % 50 == 0) {
            ASSERT_TRUE(WaitFor([&] { return recorder.FramesEncoded() == n - 1; })) << "frame " << n;
        }
        ASSERT_TRUE(recorder.Add(page.data(), shown.palette.data())) << "frame " << n << ": " << recorder.Error();
        if (n == 100) {
            EXPECT_EQ(folder.List().size(), 1u) << "only the temporary while recording";
            EXPECT_FALSE(std::filesystem::exists(folder / "checker.mkv"));
        }
    }
    recorder.Stop();
    EXPECT_TRUE(WaitFor([&] { return recorder.Finished(); }));
    ASSERT_TRUE(recorder.Wait()) << recorder.Error();
    EXPECT_EQ(recorder.FramesEncoded(), 300);
    EXPECT_EQ(recorder.Error(), "");
    EXPECT_EQ(folder.List(), std::vector<std::string>{"checker.mkv"});
    ExpectVideoOf(folder / "checker.mkv", shown, 300);
}

// A queue that fills stops the recording with one line instead of dropping a frame: the video holds
// every frame up to there. Ending the recorder ends the video cleanly.
TEST(VideoRecorder, AFullQueueStopsTheRecordingAndKeepsEveryFrameBefore) {
    const ShownFrames shown = RunShowing("bandtunnel", 400);
    ScratchFolder folder;
    media::VideoRecorder recorder;
    media::VideoRecorderSettings settings;
    settings.queueFrames = 8;
    settings.shape = media::PictureShape::Scaled(8, PixelAspect::Square);  // far slower to encode than to hand over
    ASSERT_TRUE(recorder.Start(folder / "band.mkv", "video_test", settings)) << recorder.Error();
    long taken = 0;
    while (taken < 400 && recorder.Add(shown.pages[taken].data(), shown.palette.data())) ++taken;
    ASSERT_LT(taken, 400) << "the queue never filled";
    EXPECT_GE(taken, 8);
    EXPECT_FALSE(recorder.Add(shown.pages[0].data(), shown.palette.data())) << "it takes no more";
    const std::string error = recorder.Error();
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_NE(error.find("queue of 8 frames is full"), std::string::npos) << error;
    EXPECT_NE(error.find("holds the " + std::to_string(taken) + " frames before"), std::string::npos) << error;
    EXPECT_FALSE(recorder.Wait());
    EXPECT_EQ(recorder.FramesEncoded(), taken);
    const Video video = Decode(folder / "band.mkv", true);
    ASSERT_EQ(static_cast<long>(video.pictures.size()), taken);
    for (long i = 0; i < taken; ++i) {
        ASSERT_EQ(Difference(video.pictures[i], shown.pages[i].data(), shown.palette.data(), 8, false, video.width,
                             video.height),
                  "")
            << "frame " << i;
    }

    // A recorder that goes away while recording ends its video cleanly.
    {
        media::VideoRecorder ending;
        ASSERT_TRUE(ending.Start(folder / "ending.mkv", "video_test"));
        for (long i = 0; i < 50; ++i) ASSERT_TRUE(ending.Add(shown.pages[i].data(), shown.palette.data()));
    }
    ExpectVideoOf(folder / "ending.mkv", shown, 50);
}

// What cannot be recorded: a folder that is not there, a second recording at once, no frames, a
// disk that fills. One line each, and nothing left behind.
TEST(VideoRecorder, FailuresAreOneLineAndLeaveNothing) {
    const ShownFrames shown = RunShowing("twintunnel", 20);
    ScratchFolder folder;
    media::VideoRecorder recorder;
    EXPECT_FALSE(recorder.Start(folder / "nowhere/v.mkv", "video_test"));
    EXPECT_NE(recorder.Error().find("nowhere/v.mkv': No such file or directory"), std::string::npos)
        << recorder.Error();

    ASSERT_TRUE(recorder.Start(folder / "a.mkv", "video_test"));
    EXPECT_FALSE(recorder.Start(folder / "b.mkv", "video_test")) << "one recording at a time";
    EXPECT_TRUE(recorder.Running());
    EXPECT_EQ(recorder.Error(), "");
    recorder.Stop();
    EXPECT_FALSE(recorder.Wait());
    EXPECT_EQ(recorder.Error(), "no frames were recorded; nothing was kept");
    EXPECT_EQ(folder.List(), std::vector<std::string>{});

    // A disk that is full: the failure comes from the encoder's thread, and Add stops taking frames.
    std::filesystem::create_symlink("/dev/full", folder / "full.mkv");
    ASSERT_TRUE(recorder.Start(folder / "full.mkv", "video_test")) << recorder.Error();
    const bool stopped = WaitFor([&] { return !recorder.Add(shown.pages[0].data(), shown.palette.data()); });
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(recorder.Wait());
    EXPECT_NE(recorder.Error().find("No space left on device"), std::string::npos) << recorder.Error();
    EXPECT_EQ(folder.List(), std::vector<std::string>{"full.mkv"});
}

}  // namespace
}  // namespace tunnel
