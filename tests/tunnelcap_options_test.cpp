// What tunnelcap's options mean, against ParseOptions (tools/tunnelcap/options.h): --aspect, --size
// and its names, --scale, --rate for --animation, the endings of --animation and --video, the ten
// seconds given to an animation or video with no length; a size too large for the memory there is,
// --version and --help, end to end; every tunnelcap command the README and the docs give, through
// the parser. What the parser refuses is tunnelcap_test.cpp's table.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "documented_commands.h"
#include "memory_check.h"
#include "options.h"
#include "programs.h"
#include "sanitizer.h"
#include "tool_run.h"

namespace tunnel {
namespace {

using capture::AnimationKind;
using tunnel::CommandHelp;
using tunnel::HelpEntry;
using tunnel::HelpSection;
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
        media::Scaling scaling = media::Scaling::Fit;
    };
    const Case cases[] = {
        {{"--animation", "a.gif"}, 320, 200, PictureShape::Kind::Page, PixelAspect::Monitor},
        {{"--aspect", "4:3", "--animation", "a.gif"}, 320, 200, PictureShape::Kind::Page, PixelAspect::Monitor},
        {{"--size", "8x", "--png", "f%d.png"}, 2560, 1920, PictureShape::Kind::Scaled, PixelAspect::Monitor},
        {{"--aspect=square", "--animation", "a.gif"}, 320, 200, PictureShape::Kind::Page, PixelAspect::Square},
        {{"--size", "1x", "--animation", "a.gif"}, 320, 240, PictureShape::Kind::Scaled, PixelAspect::Monitor},
        {{"--size", "3x", "--aspect", "square", "--animation", "a.gif"}, 960, 600, PictureShape::Kind::Scaled,
         PixelAspect::Square},
        {{"--size", "1080p", "--video", "a.mp4"}, 1920, 1080, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "4k", "--video", "a.mp4"}, 3840, 2160, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "phone", "--video", "a.mp4"}, 1080, 1920, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "square", "--video", "a.mp4"}, 1080, 1080, PictureShape::Kind::Fitted, PixelAspect::Monitor},
        {{"--size", "phone", "--scale", "fill", "--video", "a.mp4"}, 1080, 1920, PictureShape::Kind::Fitted,
         PixelAspect::Monitor, media::Scaling::Fill},
        {{"--scale=integer", "--size", "1080p", "--video", "a.mp4"}, 1920, 1080, PictureShape::Kind::Fitted,
         PixelAspect::Monitor, media::Scaling::Integer},
        {{"--size", "4k", "--scale", "fit", "--video", "a.mov"}, 3840, 2160, PictureShape::Kind::Fitted,
         PixelAspect::Monitor, media::Scaling::Fit},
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
        EXPECT_EQ(shape.GetScaling(), c.scaling);
    }

    // Options before the program.
    std::string error;
    std::optional<Options> options = Parse({"--aspect", "square", "twintunnel", "--animation", "a.gif"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->program, "twintunnel");
    EXPECT_EQ(options->aspect, PixelAspect::Square);

    // A plain PNG name for one frame, as many times as it is given so; %% is a %.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"glowtunnel", "--png", "still.png"},
          {"glowtunnel", "--start", "1:00", "--png", "still.png"},
          {"glowtunnel", "--start-frame", "700", "--frames", "1", "--png", "still.png"}}) {
        options = Parse(arguments, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(options->OutputFrames(), 1);
        EXPECT_FALSE(options->png->Numbered());
        EXPECT_EQ(options->png->Name(options->from), "still.png");
    }
    options = Parse({"glowtunnel", "--png", "100%%.png"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->png->Name(1), "100%.png");

    // The --animation output's kind, by its ending in any case; with no ending to tell by, a GIF.
    for (const auto& [name, kind] : std::vector<std::pair<std::string, AnimationKind>>{
             {"a.gif", AnimationKind::Gif}, {"A.GIF", AnimationKind::Gif}, {"a.apng", AnimationKind::Apng},
             {"a.WebP", AnimationKind::WebP}, {"plain", AnimationKind::Gif}, {"-", AnimationKind::Gif},
             {"folder.d/plain", AnimationKind::Gif}}) {
        options = Parse({"glowtunnel", "--animation", name}, error);
        ASSERT_TRUE(options) << name << ": " << error;
        EXPECT_EQ(options->animation, kind) << name;
    }

    // The rates of --animation: whole hundredths between pictures; 50 by default.
    for (const auto& [rate, delay] : std::vector<std::pair<std::string, int>>{
             {"50", 2}, {"33", 3}, {"33.3", 3}, {"25", 4}, {"20", 5}}) {
        options = Parse({"glowtunnel", "--animation", "a.webp", "--rate", rate}, error);
        ASSERT_TRUE(options) << rate << ": " << error;
        EXPECT_EQ(options->gifDelay, delay) << rate;
        EXPECT_EQ(options->Animation().rate, (FrameRate{100, delay}));
    }
    options = Parse({"glowtunnel", "--animation", "a.gif", "--video", "a.mkv", "--rate", "50"}, error);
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
    options = Parse({"glowtunnel", "--start", "1:00", "--animation", "a.gif"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->from, 4207);
    EXPECT_EQ(options->frames, 4207 + 700);
    options = Parse({"glowtunnel", "--png", "f%d.png"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->frames, 1);
    EXPECT_EQ(options->notice, "");
    options = Parse({"glowtunnel", "--frames", "5", "--animation", "a.gif"}, error);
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
        const std::string size = arguments[4];
        EXPECT_EQ(result.err.rfind("tunnelcap: not enough memory for pictures of " + size + ": they need about ", 0), 0u)
            << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    };
    ScratchFolder folder;
#if !defined(TUNNEL_UNDER_ASAN)
    ToolSettings limited{folder.Path()};
    limited.memoryLimit = 1L << 30;
    // The largest the kinds take: FFmpeg's encoders 16255x16255, a PNG 16384x16384.
    for (const auto& [option, name, size] : std::vector<std::tuple<std::string, std::string, std::string>>{
             {"--video", "a.mkv", "16255x16255"}, {"--animation", "a.webp", "16255x16255"},
             {"--png", "f%d.png", "16384x16384"}}) {
        expectRefused({"glowtunnel", "--frames", "2000000000", "--size", size, option, name}, limited);
        EXPECT_EQ(folder.List(), std::vector<std::string>{});
    }
#endif
    const std::vector<std::string> video = {"glowtunnel", "--frames", "2000000000", "--size", "16254x16254",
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
    result = RunTool({"glowtunnel", "--animation", "a.gif", "--version"});
    EXPECT_EQ(result.out, "tunnelcap " TUNNEL_VERSION "\n");
    result = RunTool({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, HelpText(capture::TunnelcapHelp()));
    for (const char* part : {"--aspect A", "--size S", "--scale M", "1080p   1920x1080  an upload in full HD",
                             "4k      3840x2160", "phone   1080x1920", "square  1080x1080", "--animation FILE",
                             "--start-frame K", "--frames N", "\nExamples:\n", "\nExit status: 0 when done"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
    // Every line of the help fits in 80 columns, but for the usage and the examples' commands.
    for (const std::string& line : testing_support::Lines(result.out)) {
        if (line.rfind("  tunnelcap ", 0) != 0) {
            EXPECT_LE(line.size(), 79u) << line;
        }
    }
}

// Every option the help names is one the parser takes, with every value the help offers for it
// (which the completion offers too): the help cannot name what the parser refuses.
TEST(TunnelcapOptions, TheHelpsOptionsAndValuesAreTheParsers) {
    const CommandHelp help = capture::TunnelcapHelp();
    const std::vector<std::vector<std::string>> contexts = {
        {"--video", "a.mp4"}, {"--animation", "a.gif"}, {"--video", "a.mp4", "--size", "1080p"}};
    const auto parses = [&](const std::string& option, const std::string& value) {
        std::string errors;
        for (const std::vector<std::string>& context : contexts) {
            if (std::find(context.begin(), context.end(), option) != context.end()) continue;
            std::vector<std::string> arguments = {"glowtunnel", option};
            if (!value.empty()) arguments.push_back(value);
            arguments.insert(arguments.end(), context.begin(), context.end());
            std::string error;
            if (option == "--help" || option == "--version" || Parse(arguments, error)) return std::string();
            errors += error + "; ";
        }
        return errors;
    };
    int options = 0;
    for (const HelpSection& section : help.sections) {
        for (const HelpEntry& entry : section.entries) {
            if (entry.names.empty()) continue;
            ++options;
            std::vector<std::string> values;
            if (entry.offers == kFileValue) {
                values = {entry.names == "--png" ? "f%d.png" : entry.names == "--animation" ? "b.webp" : "b.mkv"};
            } else if (!entry.offers.empty()) {
                for (std::size_t at = 0; at < entry.offers.size();) {
                    const std::size_t space = std::min(entry.offers.find(' ', at), entry.offers.size());
                    values.emplace_back(entry.offers.substr(at, space - at));
                    at = space + 1;
                }
            } else if (!entry.value.empty()) {
                values = {entry.value == "T" ? "1.5" : "3"};
            } else {
                values = {""};
            }
            for (const std::string& value : values) {
                EXPECT_EQ(parses(std::string(entry.names), value), "") << entry.names << " " << value;
            }
        }
    }
    EXPECT_EQ(options, 17);
}

// Every tunnelcap command in the README and the docs, through the parser: each still says what it
// did when it was written down.
TEST(TunnelcapOptions, EveryDocumentedCommandParses) {
    std::vector<std::string> names;
    for (const TunnelConfig* program : kPrograms) names.push_back(program->name);
    const std::vector<testing_support::DocumentedCommand> commands =
        testing_support::DocumentedCommands({"tunnelcap", "$T", "$tunnelcap"}, names);
    EXPECT_GE(commands.size(), 20u);  // the README's, the recipes, the window's lines
    for (const testing_support::DocumentedCommand& command : commands) {
        std::string error;
        EXPECT_TRUE(Parse(command.arguments, error)) << command.where << ": " << testing::PrintToString(command.arguments)
                                                     << ": " << error;
    }
}

}  // namespace
}  // namespace tunnel
