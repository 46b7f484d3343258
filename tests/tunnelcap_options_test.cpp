// What tunnelcap's options mean, against ParseOptions (tools/tunnelcap/options.h): --aspect, --size
// and its names, --rate for --gif, the endings of --gif and --video, the ten seconds given to an
// animation or video with no length; a size too large for the memory there is, --version and
// --help, end to end. What the parser refuses is tunnelcap_test.cpp's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory_check.h"
#include "options.h"
#include "sanitizer.h"
#include "tool_run.h"

namespace tunnel {
namespace {

using capture::AnimationKind;
using capture::Options;
using capture::ParseOptions;
using media::PictureShape;
using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using testing_support::ToolSettings;

std::optional<Options> Parse(const std::vector<std::string>& arguments, std::string& error) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return ParseOptions(views, error);
}

// What the options mean: the shape and size, the kind of animation, the rates, the length.
TEST(TunnelcapOptions, ShapesSizesRatesAndLengths) {
    struct Case {
        std::vector<std::string> arguments;
        int width, height;  // of the pictures
        PictureShape::Kind kind;
        PixelAspect aspect;
    };
    const Case cases[] = {
        {{"--gif", "a.gif"}, 320, 200, PictureShape::Kind::Page, PixelAspect::Monitor},
        {{"--aspect", "--gif", "a.gif"}, 320, 200, PictureShape::Kind::Page, PixelAspect::Monitor},
        {{"--aspect=square", "--gif", "a.gif"}, 320, 200, PictureShape::Kind::Page, PixelAspect::Square},
        {{"--scale", "1", "--gif", "a.gif"}, 320, 240, PictureShape::Kind::Scaled, PixelAspect::Monitor},
        {{"--scale", "3", "--aspect", "square", "--gif", "a.gif"}, 960, 600, PictureShape::Kind::Scaled,
         PixelAspect::Square},
        {{"--size", "1080p", "--video", "a.mp4"}, 1920, 1080, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "4k", "--video", "a.mp4"}, 3840, 2160, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "phone", "--video", "a.mp4"}, 1080, 1920, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "square", "--video", "a.mp4"}, 1080, 1080, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size=1000x600", "--aspect", "square", "--png", "f%d.png"}, 1000, 600, PictureShape::Kind::Fitted,
         PixelAspect::Square},
        // Odd sizes where colour is kept whole.
        {{"--size", "1921x1081", "--video", "a.mkv"}, 1921, 1081, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "1921x1081", "--quality", "lossless", "--video", "a.mp4"}, 1921, 1081, PictureShape::Kind::Fitted,
         PixelAspect::Monitor},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"glowtunnel", "--frames", "3"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(arguments));
        std::string error;
        const std::optional<Options> options = Parse(arguments, error);
        ASSERT_TRUE(options) << error;
        const PictureShape shape = options->Shape();
        EXPECT_EQ(shape.Width(), c.width);
        EXPECT_EQ(shape.Height(), c.height);
        EXPECT_EQ(shape.GetKind(), c.kind);
        EXPECT_EQ(shape.Aspect(), c.aspect);
    }

    // A bare --aspect before the program is 4:3, and the program is still the program.
    std::string error;
    std::optional<Options> options = Parse({"--aspect", "twintunnel", "--gif", "a.gif"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->program, "twintunnel");
    EXPECT_EQ(options->aspect, PixelAspect::Monitor);

    // The --gif output's kind, by its ending in any case; with no ending to tell by, a GIF.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, AnimationKind>>{
             {"a.gif", AnimationKind::Gif}, {"A.GIF", AnimationKind::Gif}, {"a.apng", AnimationKind::Apng},
             {"a.WebP", AnimationKind::WebP}, {"plain", AnimationKind::Gif}, {"-", AnimationKind::Gif},
             {"folder.d/plain", AnimationKind::Gif}}) {
        options = Parse({"glowtunnel", "--gif", name}, error);
        ASSERT_TRUE(options) << name << ": " << error;
        EXPECT_EQ(options->animation, kind) << name;
    }

    // The rates of --gif: whole hundredths between pictures; 50 by default.
    for (const auto& [rate, delay] : std::vector<std::pair<std::string, int>>{
             {"50", 2}, {"33", 3}, {"33.3", 3}, {"25", 4}, {"20", 5}}) {
        options = Parse({"glowtunnel", "--gif", "a.webp", "--rate", rate}, error);
        ASSERT_TRUE(options) << rate << ": " << error;
        EXPECT_EQ(options->gifDelay, delay) << rate;
        EXPECT_EQ(options->Animation().rate, (FrameRate{100, delay}));
    }
    options = Parse({"glowtunnel", "--gif", "a.gif", "--video", "a.mkv", "--rate", "50"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->gifDelay, 2);
    EXPECT_EQ(options->rate, (FrameRate{50, 1}));

    // With no length, an animation or a video is ten seconds (701 frames) from where it starts, and
    // says so; the other outputs are one frame, as always.
    options = Parse({"glowtunnel", "--video", "a.mkv"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->from, 1);
    EXPECT_EQ(options->frames, 701);
    EXPECT_EQ(options->notice, "no length given: recorded ten seconds, frames 1 to 701 (--length or --frames for another)");
    options = Parse({"glowtunnel", "--start", "1:00", "--gif", "a.gif"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->from, 4207);
    EXPECT_EQ(options->frames, 4207 + 700);
    options = Parse({"glowtunnel", "--png", "f%d.png"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->frames, 1);
    EXPECT_EQ(options->notice, "");
    options = Parse({"glowtunnel", "--frames", "5", "--gif", "a.gif"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->notice, "");
}

// A size too large for the memory there is is refused before the run: at once, one line, no file.
// With a limit on the address space (not under AddressSanitizer, which reserves more than any
// limit that would leave it running), and without one for an H.264 video that would need more than
// the machine has.
TEST(TunnelcapOptions, ASizeTooLargeForMemoryIsRefusedBeforeTheRun) {
    const auto expectRefused = [](const std::vector<std::string>& arguments, const ToolSettings& settings) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ToolResult result = RunTool(arguments, settings);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err.rfind("tunnelcap: not enough memory for pictures of 16384x16384: they need about ", 0), 0u)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    };
    ScratchFolder folder;
#if !defined(TUNNEL_UNDER_ASAN)
    ToolSettings limited{folder.Path()};
    limited.memoryLimit = 1L << 30;
    for (const auto& [option, name] : std::vector<std::pair<std::string, std::string>>{
             {"--video", "a.mkv"}, {"--gif", "a.webp"}, {"--png", "f%d.png"}}) {
        expectRefused({"glowtunnel", "--frames", "2000000000", "--size", "16384x16384", option, name}, limited);
        EXPECT_EQ(folder.List(), std::vector<std::string>{});
    }
#endif
    const std::vector<std::string> video = {"glowtunnel", "--frames", "2000000000", "--size", "16384x16384",
                                            "--video", "a.mp4"};
    std::string error;
    const std::optional<Options> options = Parse(video, error);
    ASSERT_TRUE(options) << error;
    if (capture::AvailableMemory() >= 0 && capture::PictureMemory(*options) <= capture::AvailableMemory()) {
        GTEST_SKIP() << "this machine has the memory for it";
    }
    expectRefused(video, ToolSettings{folder.Path()});
    EXPECT_EQ(folder.List(), std::vector<std::string>{});
}

TEST(TunnelcapOptions, VersionAndHelp) {
    ToolResult result = RunTool({"--version"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "tunnelcap " TUNNEL_VERSION "\n");
    result = RunTool({"glowtunnel", "--gif", "a.gif", "--version"});
    EXPECT_EQ(result.out, "tunnelcap " TUNNEL_VERSION "\n");
    result = RunTool({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    for (const char* part : {"--aspect A", "4:3", "square", "--size WxH", "1080p   1920x1080", "4k      3840x2160",
                             "phone   1080x1920", "square  1080x1080", "sharp bilinear", "GIF and APNG",
                             "repeat pixels as evenly", "50 (the default), 33 (33 1/3), 25 or 20", ".webm is VP9",
                             ".mov is ProRes 4444", ".apng", ".webp", "--version"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
    // Every line of the help fits in 100 columns.
    for (const std::string& line : testing_support::Lines(result.out)) EXPECT_LE(line.size(), 100u) << line;
}

}  // namespace
}  // namespace tunnel
