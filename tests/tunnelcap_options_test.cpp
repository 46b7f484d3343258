// tunnelcap's options for pictures to post: --aspect, --size and its names, --rate for --gif, the
// endings of --gif and --video, the ten seconds given to an animation or video with no length,
// --version. Bad values against ParseOptions, table by table, and a few of them end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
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
using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using testing_support::ToolSettings;

std::optional<Options> Parse(const std::vector<std::string>& arguments, std::string& error) {
    const std::vector<std::string_view> views(arguments.begin(), arguments.end());
    return ParseOptions(views, error);
}

struct BadOption {
    const char* what;
    std::vector<std::string> arguments;
    const char* message;  // part of the one line
};

void PrintTo(const BadOption& bad, std::ostream* os) { *os << bad.what; }

class RefusedOption : public testing::TestWithParam<BadOption> {};

TEST_P(RefusedOption, WithOneLineNamingWhatIsWrong) {
    const BadOption& bad = GetParam();
    std::string error;
    const std::optional<Options> options = Parse(bad.arguments, error);
    EXPECT_FALSE(options) << "taken";
    EXPECT_NE(error.find(bad.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

const BadOption kBadOptions[] = {
    {"SizeZero", {"glowtunnel", "--size", "0x0", "--gif", "a.gif"}, "--size 0x0 is too small: the picture needs 320x240"},
    {"SizeHuge", {"glowtunnel", "--size", "99999x99999", "--video", "a.mkv"},
     "--size 99999x99999 is too large: each side at most 16384"},
    {"SizeOneSideHuge", {"glowtunnel", "--size", "1920x16385", "--video", "a.mkv"}, "is too large"},
    {"SizeManyDigits", {"glowtunnel", "--size", "1920x99999999999999", "--video", "a.mkv"}, "is neither WxH"},
    {"SizeWithoutHeight", {"glowtunnel", "--size", "1920x", "--video", "a.mkv"},
     "--size: '1920x' is neither WxH (such as 1920x1080) nor a named size (1080p, 4k, phone, square)"},
    {"SizeWithoutWidth", {"glowtunnel", "--size", "x1080", "--video", "a.mkv"}, "'x1080' is neither WxH"},
    {"SizeSigned", {"glowtunnel", "--size", "+1920x1080", "--video", "a.mkv"}, "is neither WxH"},
    {"SizeUnknownName", {"glowtunnel", "--size", "720p", "--video", "a.mkv"}, "'720p' is neither WxH"},
    {"SizeNameInCapitals", {"glowtunnel", "--size", "4K", "--video", "a.mkv"}, "'4K' is neither WxH"},
    {"SizeEmpty", {"glowtunnel", "--size=", "--video", "a.mkv"}, "--size needs a value"},
    {"SizeTooSmallInSquare", {"glowtunnel", "--aspect", "square", "--size", "319x200", "--png", "f%d.png"},
     "--size 319x200 is too small: the picture needs 320x200 at the least"},
    {"SizeTooShortFor43", {"glowtunnel", "--size", "320x239", "--png", "f%d.png"}, "needs 320x240 at the least"},
    {"SizeAndScale", {"glowtunnel", "--size", "1080p", "--scale", "2", "--video", "a.mp4"},
     "--size and --scale both say how large the picture is; give one of them"},
    {"SizeOddForH264", {"glowtunnel", "--size", "1921x1080", "--video", "a.mp4"},
     "--size 1921x1080: .mp4 at --quality high keeps colour at half resolution (4:2:0), which needs an even width"},
    {"SizeOddForVp9", {"glowtunnel", "--size", "1920x1081", "--video", "a.webm"}, ".webm at --quality high"},
    {"GifRateSeven", {"glowtunnel", "--gif", "a.gif", "--rate", "7"},
     "--rate 7: --gif plays 50, 33 (33 1/3), 25 or 20 pictures a second"},
    {"GifRateThirty", {"glowtunnel", "--gif", "a.gif", "--rate", "30"}, "--rate 30: --gif plays"},
    {"GifRateSixty", {"glowtunnel", "--gif", "a.webp", "--rate", "60"}, "--rate 60: --gif plays"},
    {"GifRateNative", {"glowtunnel", "--gif", "a.apng", "--rate", "native"}, "--rate native: --gif plays"},
    {"VideoRateOfAGif", {"glowtunnel", "--video", "a.mkv", "--rate", "25"}, "--rate: '25' is none of native, 60 and 50"},
    {"RateForBothThatOneCannotTake", {"glowtunnel", "--video", "a.mkv", "--gif", "a.gif", "--rate", "60"},
     "--rate 60: --gif plays"},
    {"GifNamedAsVideo", {"glowtunnel", "--gif", "x.mkv"}, "--gif: 'x.mkv' is a video, which --video writes"},
    {"GifOfUnknownEnding", {"glowtunnel", "--gif", "x.jpg"},
     "--gif: 'x.jpg' ends in none of .gif, .apng and .webp"},
    {"VideoNamedAsGif", {"glowtunnel", "--video", "x.gif"}, "--video: 'x.gif' ends in none of .mkv, .mp4, .webm and .mov"},
    {"VideoNamedAsWebp", {"glowtunnel", "--video", "x.webp"}, "--video: 'x.webp' is an animation, which --gif writes"},
    {"VideoWithoutEnding", {"glowtunnel", "--video", "x"}, "--video: 'x' ends in none of"},
    {"PngOfOtherEnding", {"glowtunnel", "--png", "f%d.webp"}, "--png: 'f%d.webp' does not end in .png"},
    {"AspectUnknown", {"glowtunnel", "--aspect", "16:9", "--gif", "a.gif"}, "--aspect takes 4:3 or square, not '16:9'"},
    {"AspectWord", {"glowtunnel", "--aspect", "wide", "--gif", "a.gif"}, "--aspect takes 4:3 or square, not 'wide'"},
    {"AspectTwice", {"glowtunnel", "--aspect", "--aspect", "square", "--gif", "a.gif"}, "--aspect is given more than once"},
    {"QualityOfProRes", {"glowtunnel", "--video", "a.mov", "--quality", "lossless"},
     "--quality lossless applies to .mp4 and .webm only; .mov is always ProRes 4444"},
    {"QualityOfAnAnimation", {"glowtunnel", "--gif", "a.webp", "--quality", "high"}, "--quality applies to --video only"},
    {"RateWithoutGifOrVideo", {"glowtunnel", "--crc", "--rate", "50"}, "--rate applies to --video and --gif only"},
};

INSTANTIATE_TEST_SUITE_P(TunnelcapOptions, RefusedOption, testing::ValuesIn(kBadOptions),
                         [](const auto& info) { return std::string(info.param.what); });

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

// End to end: exit code 2, one line, and nothing left behind.
TEST(TunnelcapOptions, BadValuesEndToEndLeaveNothing) {
    const std::vector<std::vector<std::string>> runs = {
        {"glowtunnel", "--size", "0x0", "--gif", "a.gif"},
        {"glowtunnel", "--size", "1920x", "--video", "a.mp4"},
        {"glowtunnel", "--gif", "a.gif", "--rate", "7"},
        {"glowtunnel", "--gif", "a.jpg"},
        {"glowtunnel", "--aspect", "4:3", "--size", "phone", "--scale", "2", "--png", "f%d.png"},
    };
    for (const auto& arguments : runs) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        ScratchFolder folder;
        std::ofstream(folder / "a.gif") << "kept";
        const ToolResult result = RunTool(arguments, {folder.Path()});
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err.rfind("tunnelcap: ", 0), 0u) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(folder.List(), std::vector<std::string>{"a.gif"});
        EXPECT_EQ(ReadFile(folder / "a.gif"), "kept");
    }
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
