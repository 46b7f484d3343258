// tunnelcap as its users run it: the pictures decode back to the frames and palette, the GIF keeps
// the programs' time line, bad input (refused by the option parser, in the process) and unwritable
// outputs fail cleanly, and an interrupted run leaves nothing behind.
#include <fcntl.h>
#include <gif_lib.h>
#include <signal.h>
#include <spng.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "page.h"
#include "options.h"
#include "programs.h"
#include "timeline.h"
#include "tool_run.h"
#include "vga_mode.h"

namespace tunnel {
namespace {

using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::Terminal;
using testing_support::ToolResult;
using testing_support::ToolRun;
using testing_support::ToolSettings;
using testing_support::WaitFor;

using Bytes = std::vector<std::uint8_t>;

// A refresh of the programs' mode (core/vga_mode.h) in hundredths of a second.
constexpr double kFrameHundredths = static_cast<double>(RefreshIn(100).numerator) / RefreshIn(100).denominator;

Bytes Widened(const std::string& palette6) {
    Bytes palette;
    for (unsigned char c : palette6) palette.push_back(static_cast<std::uint8_t>((c << 2) | (c >> 4)));
    return palette;
}

struct Picture {
    int width = 0;
    int height = 0;
    Bytes pixels;
    Bytes palette;  // 768 bytes, 8-bit red, green, blue
};

// Decodes an indexed PNG with libspng, as it stands in the file: no conversion of any kind.
Picture DecodePng(const std::string& path) {
    const std::string file = ReadFile(path);
    Picture picture;
    spng_ctx* png = spng_ctx_new(0);
    EXPECT_EQ(spng_set_png_buffer(png, file.data(), file.size()), 0) << path;
    spng_ihdr header{};
    EXPECT_EQ(spng_get_ihdr(png, &header), 0) << path;
    EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_INDEXED) << path;
    EXPECT_EQ(header.bit_depth, 8) << path;
    spng_plte colours{};
    EXPECT_EQ(spng_get_plte(png, &colours), 0) << path;
    for (std::uint32_t i = 0; i < colours.n_entries; ++i) {
        picture.palette.insert(picture.palette.end(),
                               {colours.entries[i].red, colours.entries[i].green, colours.entries[i].blue});
    }
    std::size_t size = 0;
    EXPECT_EQ(spng_decoded_image_size(png, SPNG_FMT_PNG, &size), 0) << path;
    picture.pixels.resize(size);
    EXPECT_EQ(spng_decode_image(png, picture.pixels.data(), size, SPNG_FMT_PNG, 0), 0) << path;
    spng_ctx_free(png);
    picture.width = static_cast<int>(header.width);
    picture.height = static_cast<int>(header.height);
    return picture;
}

struct Animation {
    int width = 0;
    int height = 0;
    Bytes palette;
    bool loopsForever = false;
    std::vector<Bytes> screens;  // what the viewer sees during each picture
    std::vector<int> delays;     // hundredths of a second
    int aspectByte = 0;          // the logical screen's pixel aspect
    int transparentPictures = 0;  // pictures with a transparent index
};

// Decodes a GIF with giflib and plays it: each picture drawn over the screen as its disposal
// and transparency say.
Animation DecodeGif(const std::string& path) {
    Animation animation;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) {
        ADD_FAILURE() << path << ": " << GifErrorString(error);
        return animation;
    }
    EXPECT_EQ(DGifSlurp(gif), GIF_OK) << path;
    animation.width = gif->SWidth;
    animation.height = gif->SHeight;
    animation.aspectByte = gif->AspectByte;
    if (gif->SColorMap) {
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType c = gif->SColorMap->Colors[i];
            animation.palette.insert(animation.palette.end(), {c.Red, c.Green, c.Blue});
        }
    }
    const std::size_t area = static_cast<std::size_t>(gif->SWidth) * gif->SHeight;
    Bytes screen(area, static_cast<std::uint8_t>(gif->SBackGroundColor));
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& block = image.ExtensionBlocks[e];
            const ExtensionBlock& next = image.ExtensionBlocks[e + 1];
            if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
                std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && next.ByteCount == 3 && next.Bytes[0] == 1) {
                animation.loopsForever = next.Bytes[1] == 0 && next.Bytes[2] == 0;
            }
        }
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        EXPECT_EQ(image.ImageDesc.ColorMap, nullptr) << path << ": picture " << i << " has its own palette";
        const GifImageDesc& at = image.ImageDesc;
        EXPECT_FALSE(at.Interlace);
        EXPECT_TRUE(at.Left >= 0 && at.Top >= 0 && at.Left + at.Width <= gif->SWidth &&
                    at.Top + at.Height <= gif->SHeight);
        const Bytes before = screen;
        for (int y = 0; y < at.Height; ++y) {
            for (int x = 0; x < at.Width; ++x) {
                const std::uint8_t index = image.RasterBits[y * at.Width + x];
                if (index == control.TransparentColor) continue;
                screen[static_cast<std::size_t>(at.Top + y) * gif->SWidth + at.Left + x] = index;
            }
        }
        animation.screens.push_back(screen);
        animation.delays.push_back(control.DelayTime);
        if (control.TransparentColor != NO_TRANSPARENT_COLOR) ++animation.transparentPictures;
        if (control.DisposalMode == DISPOSE_PREVIOUS) screen = before;
        if (control.DisposalMode == DISPOSE_BACKGROUND) {
            for (int y = 0; y < at.Height; ++y) {
                std::memset(&screen[static_cast<std::size_t>(at.Top + y) * gif->SWidth + at.Left],
                            gif->SBackGroundColor, static_cast<std::size_t>(at.Width));
            }
        }
    }
    DGifCloseFile(gif, &error);
    return animation;
}

// A stretch of the run: from `origin` for `length` hundredths of a second, the frames from..last
// output.
struct Stretch {
    double origin;
    double length;
    long from;
    long last;
};
// Frames from..last, from where frame `from` starts to where frame `last` ends.
Stretch FramesStretch(long from, long last) {
    return {(from - 1) * kFrameHundredths, (last - from + 1) * kFrameHundredths, from, last};
}

// The GIF plays the stretch at the programs' speed: delays of `delay` hundredths (at least 2:
// browsers stretch shorter ones), the last one at most 2 x delay - 1 (nothing is held longer than
// it must), adding up to the stretch's length within half a hundredth; and each picture shows, in
// order, a frame that the display shows at some moment while the picture is up (one of those
// output, or the frame before the first where the stretch starts during its display). shown[p]
// is the frame that picture p shows.
void ExpectTimeLineHolds(const Stretch& stretch, const std::vector<long>& shown, const std::vector<int>& delays,
                         int delay = 2) {
    const std::string what = std::to_string(stretch.length) + " hundredths from " + std::to_string(stretch.origin);
    ASSERT_EQ(shown.size(), delays.size());
    ASSERT_FALSE(delays.empty()) << what;
    double start = stretch.origin;
    for (std::size_t p = 0; p < delays.size(); ++p) {
        ASSERT_GE(delays[p], delay) << what << ", picture " << p;
        ASSERT_LE(delays[p], p + 1 == delays.size() ? 2 * delay - 1 : delay) << what << ", picture " << p;
        ASSERT_TRUE(shown[p] >= std::max(1L, stretch.from - 1) && shown[p] <= stretch.last) << what << ", picture " << p;
        if (p > 0) {
            ASSERT_GT(shown[p], shown[p - 1]) << what << ", picture " << p;
        }
        const double frameStart = (shown[p] - 1) * kFrameHundredths;
        const double frameEnd = frameStart + kFrameHundredths;
        ASSERT_TRUE(frameStart < start + delays[p] && frameEnd > start)
            << what << ": picture " << p << " is up from " << start << " to " << start + delays[p]
            << " but shows frame " << shown[p] << ", on screen from " << frameStart << " to " << frameEnd;
        start += delays[p];
    }
    // Rounded to the hundredth: within half of one, or within the shortest picture when that is
    // longer than the stretch.
    EXPECT_NEAR(start - stretch.origin, stretch.length, std::max(0.5, delay - stretch.length) + 1e-9) << what;
}

void ExpectTimeLineHolds(const Stretch& stretch, const capture::Timeline& timeline, int delay) {
    std::vector<long> shown;
    std::vector<int> delays;
    for (long p = 0; p < timeline.Pictures(); ++p) {
        shown.push_back(timeline.FrameOf(p));
        delays.push_back(timeline.DelayOf(p));
    }
    ExpectTimeLineHolds(stretch, shown, delays, delay);
}

// At each of the GIF's rates (50, 33 1/3, 25 and 20 a second), for stretches of frames and for
// stretches of time that start and end within a frame's display.
TEST(GifTimeline, HoldsTheTimeLineForAnyLengthAtEveryRate) {
    std::vector<long> lengths;
    for (long frames = 1; frames <= 1500; ++frames) lengths.push_back(frames);
    lengths.insert(lengths.end(), {70086, 100000, 1234567});
    for (int delay : {2, 3, 4, 5}) {
        SCOPED_TRACE("delays of " + std::to_string(delay));
        for (long frames : lengths) {
            for (long from : {1L, 4207L}) {
                ExpectTimeLineHolds(FramesStretch(from, from + frames - 1),
                                    capture::Timeline::Gif({from, from + frames - 1}, delay), delay);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
        for (long long startMs : {0LL, 1000LL, 10007LL, 60000LL, 120000LL}) {
            for (long long lengthMs = 1; lengthMs <= 3000; lengthMs += 7) {
                const long long start = startMs * 1'000'000, length = lengthMs * 1'000'000;
                const long from = static_cast<long>(capture::FirstFrameAt(start));
                const long last = static_cast<long>(capture::FirstFrameAt(start + length)) - 1;
                if (last < from) continue;  // no frame starts in it: refused
                ExpectTimeLineHolds({startMs / 10.0, lengthMs / 10.0, from, last},
                                    capture::Timeline::Gif({from, last, start, length}, delay), delay);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
}

std::string CrcLine(long frame, const std::string& page) {
    char line[32];
    std::snprintf(line, sizeof line, "%ld %08lx", frame,
                  crc32(0, reinterpret_cast<const Bytef*>(page.data()), static_cast<uInt>(page.size())));
    return line;
}

// One run with every output: the CRC lines, raw frames, PNGs and GIF all hold the same frames, the
// reference ones, with the program's palette.
TEST(Tunnelcap, AllOutputsOfOneRunHoldTheFramesAndPalette) {
    constexpr long kFrom = 41, kFrames = 90, kCount = kFrames - kFrom + 1;
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "png");
    const ToolResult result =
        RunTool({"glowtunnel", "--start-frame", std::to_string(kFrom), "--frames", std::to_string(kCount), "--crc", "--raw",
                 "frames.raw", "--palette", "palette.bin", "--png", "png/f-%03d.png", "--animation", "anim.gif"},
                {folder.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "") << "quiet when standard error is not a terminal";

    std::set<std::string> expectedFiles = {"anim.gif", "frames.raw", "palette.bin", "png/"};
    for (long frame = kFrom; frame <= kFrames; ++frame) {
        char name[32];
        std::snprintf(name, sizeof name, "png/f-%03ld.png", frame);
        expectedFiles.insert(name);
    }
    const std::vector<std::string> listed = folder.List();
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), expectedFiles);

    // Raw frames: the CRC lines are theirs, and those are the reference lines.
    const std::string raw = ReadFile(folder / "frames.raw");
    ASSERT_EQ(raw.size(), static_cast<std::size_t>(kCount) * kPageBytes);
    const std::vector<std::string> reference =
        Lines(ReadFile(std::string(TUNNEL_TEST_DATA) + "/conformance/crc-glowtunnel.txt"));
    const std::vector<std::string> crcLines = Lines(result.out);
    ASSERT_EQ(crcLines.size(), static_cast<std::size_t>(kCount));
    std::vector<Bytes> pages;
    for (long i = 0; i < kCount; ++i) {
        const std::string page = raw.substr(static_cast<std::size_t>(i) * kPageBytes, kPageBytes);
        pages.emplace_back(page.begin(), page.end());
        EXPECT_EQ(crcLines[i], CrcLine(kFrom + i, page));
        EXPECT_EQ(crcLines[i], reference[kFrom + i - 1]);
    }

    const std::string palette6 = ReadFile(folder / "palette.bin");
    ASSERT_EQ(palette6, ReadFile(std::string(TUNNEL_TEST_DATA) + "/conformance/palette-glowtunnel.bin"));
    const Bytes palette = Widened(palette6);

    for (long i = 0; i < kCount; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "png/f-%03ld.png", kFrom + i);
        const Picture png = DecodePng(folder / name);
        ASSERT_EQ(png.width, kPageWidth);
        ASSERT_EQ(png.height, kPageHeight);
        EXPECT_EQ(png.palette, palette) << name;
        EXPECT_EQ(png.pixels, pages[i]) << name;
    }

    const Animation gif = DecodeGif(folder / "anim.gif");
    ASSERT_EQ(gif.width, kPageWidth);
    ASSERT_EQ(gif.height, kPageHeight);
    EXPECT_EQ(gif.palette, palette);
    EXPECT_TRUE(gif.loopsForever);
    // Which frame each picture shows: the next one, in order, that it equals.
    std::vector<long> shown;
    long next = 0;
    for (const Bytes& screen : gif.screens) {
        while (next < kCount && screen != pages[next]) ++next;
        ASSERT_LT(next, kCount) << "GIF picture " << shown.size() << " is none of the frames, in order";
        shown.push_back(kFrom + next++);
    }
    ExpectTimeLineHolds(FramesStretch(kFrom, kFrames), shown, gif.delays);
}

// The page row and column under pixel (x, y) of a picture enlarged `scale` times, 4:3 with aspect.
std::uint8_t Expected(const std::string& page, int scale, bool aspect, int x, int y) {
    const double rowHeight = scale * (aspect ? 1.2 : 1.0);
    const int row = static_cast<int>(std::floor((y + 0.5) / rowHeight));
    return static_cast<std::uint8_t>(page[static_cast<std::size_t>(row) * kPageWidth + x / scale]);
}

TEST(Tunnelcap, MultiplesAndAspectEnlargePngAndGifWithSharpPixels) {
    struct Shape {
        int scale;
        bool aspect;
        int width, height;
    };
    for (const Shape shape : {Shape{2, false, 640, 400}, Shape{1, true, 320, 240}, Shape{3, true, 960, 720},
                              Shape{8, false, 2560, 1600}}) {
        SCOPED_TRACE("--size " + std::to_string(shape.scale) + "x" + (shape.aspect ? "" : " --aspect square"));
        ScratchFolder folder;
        std::vector<std::string> arguments = {"checkertunnel", "--start-frame", "3", "--raw", "frame.raw",
                                              "--png", "f%d.png", "--animation", "f.gif", "--frames", "1", "--size",
                                              std::to_string(shape.scale) + "x"};
        if (!shape.aspect) arguments.insert(arguments.end(), {"--aspect", "square"});
        const ToolResult result = RunTool(arguments, {folder.Path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::string page = ReadFile(folder / "frame.raw");
        ASSERT_EQ(page.size(), static_cast<std::size_t>(kPageBytes));

        const Picture png = DecodePng(folder / "f3.png");
        const Animation gif = DecodeGif(folder / "f.gif");
        ASSERT_EQ(png.width, shape.width);
        ASSERT_EQ(png.height, shape.height);
        ASSERT_EQ(gif.width, shape.width);
        ASSERT_EQ(gif.height, shape.height);
        ASSERT_EQ(gif.screens.size(), 1u);
        for (int y = 0; y < shape.height; ++y) {
            for (int x = 0; x < shape.width; ++x) {
                const std::uint8_t expected = Expected(page, shape.scale, shape.aspect, x, y);
                const std::size_t at = static_cast<std::size_t>(y) * shape.width + x;
                ASSERT_EQ(png.pixels[at], expected) << "PNG pixel " << x << ", " << y;
                ASSERT_EQ(gif.screens[0][at], expected) << "GIF pixel " << x << ", " << y;
            }
        }
    }
}

// At each of its rates a GIF plays the frames on its time line, pixel for pixel, however much of
// each picture is left transparent; at the page's own size it says its pixels are 5/6 as wide as
// tall (the aspect byte 38), enlarged it has square pixels (0).
TEST(Tunnelcap, GifsAtEveryRateAreExactlyTheFramesOnTheTimeLine) {
    constexpr long kFrames = 160;
    for (const auto& [rate, delay] : std::vector<std::pair<std::string, int>>{{"50", 2}, {"33", 3}, {"25", 4}, {"20", 5}}) {
        for (const bool enlarged : {false, true}) {
            SCOPED_TRACE("--rate " + rate + (enlarged ? " --size 2x" : ""));
            ScratchFolder folder;
            std::vector<std::string> arguments = {"pulsetunnel", "--frames", std::to_string(kFrames), "--rate", rate,
                                                  "--animation", "a.gif", "--raw", "frames.raw"};
            if (enlarged) arguments.insert(arguments.end(), {"--size", "2x", "--aspect", "square"});
            const ToolResult result = RunTool(arguments, {folder.Path()});
            ASSERT_EQ(result.exitCode, 0) << result.err;
            const std::string raw = ReadFile(folder / "frames.raw");
            const Animation gif = DecodeGif(folder / "a.gif");
            const int scale = enlarged ? 2 : 1;
            ASSERT_EQ(gif.width, kPageWidth * scale);
            ASSERT_EQ(gif.height, kPageHeight * scale);
            EXPECT_EQ(gif.aspectByte, enlarged ? 0 : 38);
            EXPECT_GT(gif.transparentPictures, 0);
            const capture::Timeline timeline = capture::Timeline::Gif({1, kFrames}, delay);
            ASSERT_EQ(static_cast<long>(gif.screens.size()), timeline.Pictures());
            std::vector<long> shown;
            for (long p = 0; p < timeline.Pictures(); ++p) {
                const long frame = timeline.FrameOf(p);
                shown.push_back(frame);
                const std::string page = raw.substr(static_cast<std::size_t>(frame - 1) * kPageBytes, kPageBytes);
                for (int y = 0; y < gif.height; ++y) {
                    for (int x = 0; x < gif.width; ++x) {
                        ASSERT_EQ(gif.screens[p][static_cast<std::size_t>(y) * gif.width + x],
                                  static_cast<std::uint8_t>(page[static_cast<std::size_t>(y / scale) * kPageWidth + x / scale]))
                            << "picture " << p << " pixel " << x << ", " << y;
                    }
                }
            }
            ExpectTimeLineHolds(FramesStretch(1, kFrames), shown, gif.delays, delay);
        }
    }
}

TEST(Tunnelcap, HelpShowsAnExampleForEachOutput) {
    const ToolResult result = RunTool({"--help"});
    ASSERT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out.rfind("usage: tunnelcap PROGRAM [options]\n", 0), 0u);
    const std::size_t examples = result.out.find("Examples:\n");
    ASSERT_NE(examples, std::string::npos);
    std::vector<std::string> lines = Lines(result.out.substr(examples));
    for (const char* output : {"--crc", "--raw", "--palette", "--png", "--animation", "--video"}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.rfind("  tunnelcap ", 0) == 0 && line.find(std::string(output) + " ") != std::string::npos;
        })) << "no example of " << output;
    }
}

struct BadRun {
    const char* what;
    std::vector<std::string> arguments;
    const char* message;  // part of the one line on standard error
};

void PrintTo(const BadRun& bad, std::ostream* os) { *os << bad.what; }

// What the option parser (tools/tunnelcap/options.h) refuses, in the process: no options, and one
// line naming the fault, which tunnelcap says after "tunnelcap: " with exit code 2 (the runs below
// show it for a few).
class ParserRefuses : public testing::TestWithParam<BadRun> {};

TEST_P(ParserRefuses, WithOneLineNamingTheFault) {
    const BadRun& bad = GetParam();
    const std::vector<std::string_view> arguments(bad.arguments.begin(), bad.arguments.end());
    std::string error;
    EXPECT_FALSE(capture::ParseOptions(arguments, error).has_value()) << bad.what;
    EXPECT_NE(error.find(bad.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

// The programs as the messages name them: "glowtunnel, pulsetunnel, ...".
std::string ProgramNames() {
    std::string names;
    for (const TunnelConfig* program : kPrograms) names += (names.empty() ? "" : ", ") + std::string(program->name);
    return names;
}
const std::string kUnknownProgram = "unknown program 'tunnel' (" + ProgramNames() + ")";
const std::string kNoProgram = "no program named (" + ProgramNames() + "; see --help)";

const BadRun kParserRefusals[] = {
    {"UnknownProgram", {"tunnel", "--crc"}, kUnknownProgram.c_str()},
    {"NoProgram", {"--frames", "3", "--crc"}, kNoProgram.c_str()},
    {"TwoPrograms", {"glowtunnel", "twintunnel", "--crc"}, "unexpected argument 'twintunnel'"},
    {"FramesNotANumber", {"glowtunnel", "--frames", "ten", "--crc"}, "--frames: 'ten' is not a whole number"},
    {"FramesNegative", {"glowtunnel", "--frames", "-3", "--crc"}, "--frames: '-3' is not a whole number"},
    {"FramesFraction", {"glowtunnel", "--frames", "1.5", "--crc"}, "--frames: '1.5' is not a whole number"},
    {"FramesSpaced", {"glowtunnel", "--frames", " 5", "--crc"}, "--frames: ' 5' is not a whole number"},
    {"FramesZero", {"glowtunnel", "--frames", "0", "--crc"}, "--frames: 0 is out of range (1..2147483647)"},
    {"FramesTooMany", {"glowtunnel", "--frames", "2147483648", "--crc"}, "--frames: 2147483648 is out of range"},
    {"FramesHuge", {"glowtunnel", "--frames=99999999999999999999999", "--crc"}, "is out of range"},
    {"FramesEmpty", {"glowtunnel", "--frames=", "--crc"}, "--frames needs a value: a number of frames"},
    {"FramesMissing", {"glowtunnel", "--crc", "--frames"}, "--frames needs a value: a number of frames"},
    {"FramesBeyondTheLast", {"glowtunnel", "--start-frame", "2147483000", "--frames", "1000", "--crc"},
     "--frames 1000 from frame 2147483000 goes beyond the last frame that can be recorded"},
    {"StartFrameZero", {"glowtunnel", "--start-frame", "0", "--crc"}, "--start-frame: 0 is out of range"},
    {"StartAndStartFrame", {"glowtunnel", "--start", "1", "--start-frame", "5", "--crc"},
     "--start and --start-frame both say where to begin; give one of them"},
    {"LengthAndFrames", {"glowtunnel", "--frames", "5", "--length", "1", "--crc"},
     "--length and --frames both say how much to record; give one of them"},
    // --frames was the last frame: from a time, it would now be other frames.
    {"StartAndFrames", {"glowtunnel", "--start", "2", "--frames", "150", "--crc"},
     "--frames counts frames from --start-frame, not from --start (a time): --start 2 is frame 142, so write "
     "--start-frame 142 --frames 150 for 150 frames from there (--frames 9 for frames 142 to 150, as it meant "
     "before), or give the length as a time (--length)"},
    {"StartAndFramesBeforeIt", {"glowtunnel", "--start", "1:00", "--frames", "100", "--crc"},
     "--start 1:00 is frame 4207, so write --start-frame 4207 --frames 100 for 100 frames from there, or give"},
    {"TimeNotATime", {"glowtunnel", "--start", "soon", "--crc"}, "--start: 'soon' is not a time"},
    {"TimeNegative", {"glowtunnel", "--start", "-1", "--crc"}, "--start: '-1' is not a time"},
    {"TimeExponent", {"glowtunnel", "--length", "1e3", "--crc"}, "--length: '1e3' is not a time"},
    {"TimeOnlySuffix", {"glowtunnel", "--length", "s", "--crc"}, "--length: 's' is not a time"},
    {"TimeSixtySeconds", {"glowtunnel", "--start", "1:60", "--crc"}, "--start: '1:60' is not a time"},
    {"TimeSixtyMinutes", {"glowtunnel", "--start", "1:60:00", "--crc"}, "--start: '1:60:00' is not a time"},
    {"TimeFourFields", {"glowtunnel", "--start", "1:00:00:00", "--crc"}, "is not a time"},
    {"TimeSuffixAfterMinutes", {"glowtunnel", "--start", "1:00s", "--crc"}, "is not a time"},
    {"TimeTooManyDecimals", {"glowtunnel", "--start", "1.0000000001", "--crc"}, "has more than 9 decimals"},
    {"TimeEmpty", {"glowtunnel", "--start=", "--crc"}, "--start needs a value: a time, such as 12.5 or 1:02.5"},
    {"TimeHuge", {"glowtunnel", "--start", "99999999999", "--crc"},
     "--start 99999999999 is too large: a time is at most 400 days (9600:00:00)"},
    {"TimeOfManyDigits", {"glowtunnel", "--start", "99999999999999", "--crc"},
     "--start 99999999999999 is too large: a time is at most 400 days"},
    {"TimeOfManyHours", {"glowtunnel", "--length", "99999999999999:00:00", "--crc"}, "--length 99999999999999:00:00 is too large"},
    {"StartBeyondTheLastFrame", {"glowtunnel", "--start", "31000000", "--crc"},
     "--start 31000000 is beyond the last frame that can be recorded"},
    {"LengthZero", {"glowtunnel", "--length", "0.000", "--crc"}, "--length 0.000 holds no frames"},
    {"LengthWithNoFrameStart", {"glowtunnel", "--start", "0.001", "--length", "0.001", "--crc"},
     "--start 0.001 --length 0.001: no frame starts in that time"},
    {"VideoOfUnknownKind", {"glowtunnel", "--video", "a.avi"}, "--video: 'a.avi' ends in none of .mkv, .mp4, .webm and .mov"},
    {"VideoAndCrcToStandardOutput", {"glowtunnel", "--crc", "--video", "-"}, "only one output can go to standard output"},
    {"QualityOfMatroska", {"glowtunnel", "--video", "a.mkv", "--quality", "high"},
     "--quality high applies to .mp4 and .webm only; .mkv is always lossless"},
    {"QualityUnknown", {"glowtunnel", "--video", "a.mp4", "--quality", "best"}, "'best' is neither lossless nor high"},
    {"QualityWithoutVideo", {"glowtunnel", "--animation", "a.gif", "--quality", "high"}, "--quality applies to --video only"},
    {"RateUnknown", {"glowtunnel", "--video", "a.mkv", "--rate", "30"}, "--rate: '30' is none of native, 60 and 50"},
    {"RateWithoutVideo", {"glowtunnel", "--png", "a%d.png", "--rate", "60"}, "--rate applies to --video and --animation only"},
    {"MultipleZero", {"glowtunnel", "--size", "0x", "--animation", "a.gif"}, "--size: '0x' is none of WxH"},
    {"MultipleNine", {"glowtunnel", "--size", "9x", "--animation", "a.gif"}, "Nx (such as 2x, N from 1 to 8)"},
    {"UnknownOption", {"glowtunnel", "--fps", "30", "--crc"}, "unknown option '--fps'"},
    {"UnknownShortOption", {"glowtunnel", "-f", "3", "--crc"}, "unknown option '-f'"},
    {"SwitchWithValue", {"glowtunnel", "--crc=yes"}, "--crc takes no value"},
    {"OptionTwice", {"glowtunnel", "--frames", "2", "--frames", "3", "--crc"}, "--frames is given more than once"},
    {"NothingToRecord", {"glowtunnel", "--frames", "3"}, "nothing to record"},
    {"TwoToStandardOutput", {"glowtunnel", "--crc", "--raw", "-"}, "only one output can go to standard output"},
    {"PlainNameForFrames", {"glowtunnel", "--frames", "3", "--png", "f.png"},
     "--png f.png names one file, for 3 frames: put the frame number in the name, such as f-%04d.png"},
    {"PlainNameForATenthOfASecond", {"glowtunnel", "--length", "0.1", "--png", "out/still.png"},
     "such as out/still-%04d.png"},
    {"PatternWithTwo", {"glowtunnel", "--png", "f-%d-%04d.png"}, "has more than one conversion"},
    {"PatternWithString", {"glowtunnel", "--png", "f-%s.png"}, "has a '%s' conversion"},
    {"PatternWithFloat", {"glowtunnel", "--png", "f-%d-%f.png"}, "has a '%f' conversion"},
    {"PatternWithLength", {"glowtunnel", "--png", "f-%ld.png"}, "has a '%l' conversion"},
    {"PatternWithStar", {"glowtunnel", "--png", "f-%*d.png"}, "has a '%*' conversion"},
    {"PatternWithCount", {"glowtunnel", "--png", "f-%n%d.png"}, "has a '%n' conversion"},
    {"PatternUnfinished", {"glowtunnel", "--png", "f-%05"}, "ends in an unfinished conversion"},
    {"PatternHugeWidth", {"glowtunnel", "--png", "f-%0999d.png"}, "is too large"},
    // The pictures' shape and size, the kinds of --animation and --video by their endings, the rates.
    {"SizeZero", {"glowtunnel", "--size", "0x0", "--animation", "a.gif"}, "--size 0x0 is too small: the picture needs 320x240"},
    {"SizeHuge", {"glowtunnel", "--size", "99999x99999", "--video", "a.mkv"},
     "--size 99999x99999 is too large: each side at most 16384"},
    {"SizeOneSideHuge", {"glowtunnel", "--size", "1920x16385", "--video", "a.mkv"}, "is too large"},
    {"SizeManyDigits", {"glowtunnel", "--size", "1920x99999999999999", "--video", "a.mkv"}, "is none of WxH"},
    {"SizeWithoutHeight", {"glowtunnel", "--size", "1920x", "--video", "a.mkv"},
     "--size: '1920x' is none of WxH (such as 1920x1080), Nx (such as 2x, N from 1 to 8) and a named size (1080p, "
     "4k, phone, square)"},
    {"SizeWithoutWidth", {"glowtunnel", "--size", "x1080", "--video", "a.mkv"}, "'x1080' is none of WxH"},
    {"SizeSigned", {"glowtunnel", "--size", "+1920x1080", "--video", "a.mkv"}, "is none of WxH"},
    {"SizeUnknownName", {"glowtunnel", "--size", "720p", "--video", "a.mkv"}, "'720p' is none of WxH"},
    {"SizeNameInCapitals", {"glowtunnel", "--size", "4K", "--video", "a.mkv"}, "'4K' is none of WxH"},
    {"SizeEmpty", {"glowtunnel", "--size=", "--video", "a.mkv"}, "--size needs a value: WxH, Nx or a named size"},
    {"SizeTooSmallInSquare", {"glowtunnel", "--aspect", "square", "--size", "319x200", "--png", "f%d.png"},
     "--size 319x200 is too small: the picture needs 320x200 at the least"},
    {"SizeTooShortFor43", {"glowtunnel", "--size", "320x239", "--png", "f%d.png"}, "needs 320x240 at the least"},
    {"SizeTwice", {"glowtunnel", "--size", "1080p", "--size", "2x", "--video", "a.mp4"}, "--size is given more than once"},
    {"SizeOddForH264", {"glowtunnel", "--size", "1921x1080", "--video", "a.mp4"},
     "--size 1921x1080: .mp4 at --quality high keeps colour at half resolution (4:2:0), which needs an even width"},
    {"SizeOddForVp9", {"glowtunnel", "--size", "1920x1081", "--video", "a.webm"}, ".webm at --quality high"},
    // The largest pictures FFmpeg's encoders take, before the run rather than from the encoder.
    {"SizeTooLargeForMatroska", {"glowtunnel", "--size", "16384x16384", "--video", "x.mkv"},
     "--size 16384x16384 is too large for --video x.mkv: a Matroska video takes 16384x16128 at the most at that "
     "width, and 16255x16255 in a square"},
    {"SizeTooLargeForProRes", {"glowtunnel", "--size", "16384x16200", "--video", "x.mov"},
     "--size 16384x16200 is too large for --video x.mov: a MOV (QuickTime) takes 16384x16128 at the most at that "
     "width, and 16255x16255 in a square"},
    {"SizeTooLargeForWebp", {"glowtunnel", "--size", "16384x2000", "--animation", "x.webp"},
     "--size 16384x2000 is too large for --animation x.webp: a WebP takes sides up to 16383, and 16255x16255 in a "
     "square"},
    {"SizeTooLargeForApng", {"glowtunnel", "--size", "16384x16384", "--animation", "x.apng"},
     "too large for --animation x.apng: an animated PNG takes 16384x16128"},
    {"AnimationRateSeven", {"glowtunnel", "--animation", "a.gif", "--rate", "7"},
     "--rate 7: --animation plays 50, 33 (33 1/3), 25 or 20 pictures a second"},
    {"AnimationRateThirty", {"glowtunnel", "--animation", "a.gif", "--rate", "30"}, "--rate 30: --animation plays"},
    {"AnimationRateSixty", {"glowtunnel", "--animation", "a.webp", "--rate", "60"}, "--rate 60: --animation plays"},
    {"AnimationRateNative", {"glowtunnel", "--animation", "a.apng", "--rate", "native"}, "--rate native: --animation plays"},
    {"VideoRateOfAnAnimation", {"glowtunnel", "--video", "a.mkv", "--rate", "25"}, "--rate: '25' is none of native, 60 and 50"},
    {"RateForBothThatOneCannotTake", {"glowtunnel", "--video", "a.mkv", "--animation", "a.gif", "--rate", "60"},
     "--rate 60: --animation plays"},
    {"AnimationNamedAsVideo", {"glowtunnel", "--animation", "x.mkv"}, "--animation: 'x.mkv' is a video, which --video writes"},
    {"AnimationOfUnknownEnding", {"glowtunnel", "--animation", "x.jpg"},
     "--animation: 'x.jpg' ends in none of .gif, .apng and .webp"},
    {"VideoNamedAsGif", {"glowtunnel", "--video", "x.gif"}, "--video: 'x.gif' ends in none of .mkv, .mp4, .webm and .mov"},
    {"VideoNamedAsWebp", {"glowtunnel", "--video", "x.webp"}, "--video: 'x.webp' is an animation, which --animation writes"},
    {"VideoWithoutEnding", {"glowtunnel", "--video", "x"}, "--video: 'x' ends in none of"},
    {"PngOfOtherEnding", {"glowtunnel", "--png", "f%d.webp"}, "--png: 'f%d.webp' does not end in .png"},
    {"AspectUnknown", {"glowtunnel", "--aspect", "16:9", "--animation", "a.gif"}, "--aspect takes 4:3 or square, not '16:9'"},
    {"AspectWord", {"glowtunnel", "--aspect", "wide", "--animation", "a.gif"}, "--aspect takes 4:3 or square, not 'wide'"},
    {"AspectEmpty", {"glowtunnel", "--aspect", "", "--animation", "a.gif"}, "--aspect needs a value: 4:3 or square"},
    {"AspectBare", {"glowtunnel", "--aspect", "--animation", "a.gif"}, "--aspect needs a value: 4:3 or square"},
    {"AspectBareBeforeTheProgram", {"--aspect", "glowtunnel", "--animation", "a.gif"},
     "--aspect takes 4:3 or square, not 'glowtunnel'"},
    {"AspectTwice", {"glowtunnel", "--aspect", "4:3", "--aspect", "square", "--animation", "a.gif"},
     "--aspect is given more than once"},
    {"ScaleWord", {"glowtunnel", "--size", "1080p", "--scale", "stretch", "--video", "a.mkv"},
     "--scale takes fit, fill or integer, not 'stretch'"},
    {"ScaleWithoutSize", {"glowtunnel", "--scale", "fill", "--video", "a.mkv"},
     "--scale says how the page fills a --size WxH or a named size; give one"},
    {"ScaleOfAMultiple", {"glowtunnel", "--size", "2x", "--scale", "integer", "--video", "a.mkv"},
     "--scale says how the page fills a --size WxH or a named size, and --size 2x is the page repeated 2 times"},
    {"QualityOfProRes", {"glowtunnel", "--video", "a.mov", "--quality", "lossless"},
     "--quality lossless applies to .mp4 and .webm only; .mov is always ProRes 4444"},
    {"QualityOfAnAnimation", {"glowtunnel", "--animation", "a.webp", "--quality", "high"}, "--quality applies to --video only"},
    {"RateWithoutAnimationOrVideo", {"glowtunnel", "--crc", "--rate", "50"}, "--rate applies to --video and --animation only"},
    // Spellings that meant something else before: refused, saying what to write now.
    {"FromAlone", {"glowtunnel", "--from", "700", "--png", "f.png"},
     "--from is --start-frame now, and --frames the number of frames: write --start-frame 700"},
    {"FromBeforeItsLastFrame", {"glowtunnel", "--from", "1234", "--frames", "1240", "--png", "f%d.png"},
     "--from is --start-frame now, and --frames the number of frames: write --start-frame 1234 --frames 7 for "
     "frames 1234 to 1240, or --start-frame 1234 --frames 1240 for 1240 frames from there"},
    {"FromAsTheWindowSaidIt", {"glowtunnel", "--from", "1234", "--frames", "1234", "--png", "g-%d.png"},
     "--from is --start-frame now, and --frames the number of frames: write --start-frame 1234 for frame 1234 alone, "
     "or --start-frame 1234 --frames 1234 for 1234 frames from there"},
    {"FromWithACount", {"glowtunnel", "--from", "700", "--frames", "10", "--crc"},
     "--from is --start-frame now, and --frames the number of frames: write --start-frame 700 --frames 10"},
    {"GifForAnyAnimation", {"glowtunnel", "--gif", "post.webp"},
     "--gif is --animation now, whose name's ending picks GIF, APNG or WebP: write --animation post.webp"},
    {"ScaleAsAFactor", {"glowtunnel", "--scale", "3", "--animation", "a.gif"},
     "--scale is how the page fills --size (fit, fill or integer); for 3 times the page write --size 3x"},
    {"WindowForTheSize", {"glowtunnel", "--window", "1280x960", "--video", "a.mkv"},
     "the pictures' size is --size: write --size 1280x960"},
};

INSTANTIATE_TEST_SUITE_P(BadOptions, ParserRefuses, testing::ValuesIn(kParserRefusals),
                         [](const auto& info) { return std::string(info.param.what); });

class Refused : public testing::TestWithParam<BadRun> {};

// Exit code 2, one clear line, and nothing left behind: the folder holds what it held before, an
// old a.gif untouched.
TEST_P(Refused, WithOneLineAndNothingLeft) {
    const BadRun& bad = GetParam();
    ScratchFolder folder;
    std::filesystem::create_directory(folder / "adir");
    std::filesystem::create_symlink("/dev/full", folder / "adir/full.mkv");
    ASSERT_EQ(mkfifo((folder / "adir/pipe.mp4").c_str(), 0600), 0);
    std::filesystem::create_symlink("pipe.mp4", folder / "adir/pipe.mov");
    std::filesystem::create_symlink("pipe.mp4", folder / "adir/pipe.apng");
    std::ofstream(folder / "afile") << "kept";
    std::ofstream(folder / "a.gif") << "kept";
    const ToolResult result = RunTool(bad.arguments, {folder.Path()});
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_NE(result.err.find(bad.message), std::string::npos) << result.err;
    EXPECT_EQ(result.err.rfind("tunnelcap: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"a.gif", "adir/", "adir/full.mkv", "adir/pipe.apng",
                                                       "adir/pipe.mov", "adir/pipe.mp4", "afile"}));
    EXPECT_EQ(ReadFile(folder / "afile"), "kept");
    EXPECT_EQ(ReadFile(folder / "a.gif"), "kept");
}

// Runs of tunnelcap: what the parser refuses, as tunnelcap says it; and what only a run can find,
// when it opens and writes its outputs: folders that are not there, one file named twice, a full
// disk.
const BadRun kBadRuns[] = {
    {"UnknownOption", {"glowtunnel", "--fps", "30", "--crc"}, "unknown option '--fps'"},
    {"FromWithItsLastFrame", {"glowtunnel", "--from", "11", "--frames", "20", "--crc"},
     "write --start-frame 11 --frames 10 for frames 11 to 20"},
    {"NothingToRecord", {"glowtunnel", "--frames", "3"}, "nothing to record"},
    {"SizeZero", {"glowtunnel", "--size", "0x0", "--animation", "a.gif"}, "--size 0x0 is too small"},
    {"SizeWithoutHeight", {"glowtunnel", "--size", "1920x", "--video", "a.mp4"}, "--size: '1920x' is none of WxH"},
    {"AnimationRateSeven", {"glowtunnel", "--animation", "a.gif", "--rate", "7"}, "--rate 7: --animation plays"},
    {"AnimationOfUnknownEnding", {"glowtunnel", "--animation", "a.jpg"}, "--animation: 'a.jpg' ends in none of"},
    {"ScaleWithoutSize", {"glowtunnel", "--aspect", "4:3", "--scale", "fill", "--png", "f%d.png"},
     "--scale says how the page fills a --size WxH or a named size"},
    {"GifForAnyAnimation", {"glowtunnel", "--gif", "a.apng"}, "write --animation a.apng"},
    {"SizeTooLargeForAVideo", {"glowtunnel", "--frames", "2000000000", "--size", "16384x16384", "--video", "x.mkv"},
     "--size 16384x16384 is too large for --video x.mkv: a Matroska video takes 16384x16128 at the most"},
    // A pipe, found before the run: MP4, QuickTime and the animated PNG need a file.
    {"Mp4IntoAPipe", {"glowtunnel", "--video", "adir/pipe.mp4"},
     "--video: 'adir/pipe.mp4' is a pipe, and an MP4 needs a file, as it is finished at its start; .mkv and .webm "
     "go to a pipe"},
    {"MovIntoAPipe", {"glowtunnel", "--video", "adir/pipe.mov"}, "is a pipe, and a MOV (QuickTime) needs a file"},
    {"ApngIntoAPipe", {"glowtunnel", "--animation", "adir/pipe.apng"},
     "--animation: 'adir/pipe.apng' is a pipe, and an animated PNG needs a file, as it is finished at its start; "
     ".gif and .webp go to a pipe"},
    {"VideoIntoMissingFolder", {"glowtunnel", "--video", "nowhere/a.mkv"}, "cannot write 'nowhere/a.mkv': No such file"},
    {"VideoAndRawInOneFile", {"glowtunnel", "--raw", "x.mp4", "--video", "x.mp4"},
     "--raw 'x.mp4' and --video 'x.mp4' name the same file"},
    {"VideoOnFullDisk", {"glowtunnel", "--video", "adir/full.mkv"}, "No space left on device"},
    {"TwoIntoOneFile", {"glowtunnel", "--raw", "x", "--animation", "x"}, "--raw 'x' and --animation 'x' name the same file"},
    {"TwoNamesOfOneFile", {"glowtunnel", "--raw", "x", "--animation", "./x"}, "--raw 'x' and --animation './x' name the same file"},
    {"OneFileThroughAFolder", {"glowtunnel", "--palette", "adir/../x", "--raw", "x"},
     "--raw 'x' and --palette 'adir/../x' name the same file"},
    {"OneExistingFileTwice", {"glowtunnel", "--raw", "afile", "--animation", "adir/../afile"},
     "--raw 'afile' and --animation 'adir/../afile' name the same file"},
    {"PngOntoAnotherOutput", {"glowtunnel", "--frames", "3", "--raw", "f2.png", "--png", "f%d.png"},
     "--raw 'f2.png' and --png 'f2.png' name the same file"},
    {"NameTooLong", {"glowtunnel", "--raw", std::string(252, 'n') + ".raw"}, "File name too long"},
    {"RawIntoMissingFolder", {"glowtunnel", "--raw", "nowhere/f.raw"}, "cannot write 'nowhere/f.raw': No such file"},
    {"PaletteIntoMissingFolder", {"glowtunnel", "--palette", "nowhere/p.bin"}, "cannot write 'nowhere/p.bin'"},
    {"GifIntoMissingFolder", {"glowtunnel", "--crc", "--animation", "nowhere/a.gif"}, "cannot write 'nowhere/a.gif'"},
    {"PngIntoMissingFolder", {"glowtunnel", "--png", "nowhere/%d.png"}, "cannot write 'nowhere/1.png'"},
    {"PngLastIntoMissingFolder", {"glowtunnel", "--frames", "12", "--png", "adir/%d/f.png"},
     "cannot write 'adir/1/f.png'"},
    {"RawOntoFolder", {"glowtunnel", "--raw", "adir"}, "cannot write 'adir': Is a directory"},
    {"RawUnderFile", {"glowtunnel", "--raw", "afile/f.raw"}, "cannot write 'afile/f.raw': Not a directory"},
    {"RawOnFullDisk", {"glowtunnel", "--frames", "3", "--raw", "/dev/full"}, "'/dev/full': No space left on device"},
    {"PaletteOnFullDisk", {"glowtunnel", "--palette", "/dev/full"}, "'/dev/full': No space left on device"},
    {"GifOnFullDisk", {"glowtunnel", "--frames", "3", "--animation", "/dev/full"}, "'/dev/full': No space left on device"},
    // The PNGs and the GIF already under way are removed when the raw file fails, the old a.gif kept.
    {"FullDiskAfterOtherFiles",
     {"glowtunnel", "--frames", "5", "--png", "f%d.png", "--animation", "a.gif", "--raw", "/dev/full"},
     "No space left on device"},
};

INSTANTIATE_TEST_SUITE_P(BadInput, Refused, testing::ValuesIn(kBadRuns),
                         [](const auto& info) { return std::string(info.param.what); });

// A time means the frames whose display starts in it: frame n starts at (n - 1) x 1796/125875 s,
// --start T at the first frame starting at T or later, --length L up to the last starting before
// T + L; --start-frame K is frame K and --frames N counts N frames from there; without an end, one
// frame.
TEST(Tunnelcap, TimesMeanTheFramesThatStartInThem) {
    struct Case {
        std::vector<std::string> options;
        long first, last;
    };
    const Case cases[] = {
        {{"--start", "10", "--length", "5"}, 702, 1052},
        {{"--start", "10s", "--length", "5.000s"}, 702, 1052},
        {{"--start", "0:10", "--length", "0:05"}, 702, 1052},
        {{"--start", "0", "--length", "1"}, 1, 71},
        {{"--length", "1"}, 1, 71},
        {{"--start", "1:00", "--length", "0.5"}, 4207, 4241},
        {{"--start", "0:00:01.5"}, 107, 107},
        {{"--start", ".5", "--length", "0.1"}, 37, 43},
        {{"--start-frame", "5"}, 5, 5},
        {{"--start-frame", "100", "--length", "1"}, 100, 170},
        {{"--start-frame", "142", "--frames", "9"}, 142, 150},
        {{"--start-frame", "700", "--frames", "10"}, 700, 709},
        {{"--frames", "12"}, 1, 12},
        // Frame 2 starts at 0.014268123... s.
        {{"--start", "0.014268"}, 2, 2},
        {{"--start", "0.014268124"}, 3, 3},
        {{"--length", "0.014268123"}, 1, 1},
        {{"--length", "0.014268124"}, 1, 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"glowtunnel", "--crc"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(c.options));
        const ToolResult result = RunTool(arguments);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> lines = Lines(result.out);
        ASSERT_EQ(static_cast<long>(lines.size()), c.last - c.first + 1);
        EXPECT_EQ(lines.front().substr(0, lines.front().find(' ')), std::to_string(c.first));
        EXPECT_EQ(lines.back().substr(0, lines.back().find(' ')), std::to_string(c.last));
    }
}

// On a terminal a long run shows its progress; Ctrl-C ends it, leaving nothing.
TEST(Tunnelcap, ProgressOnATerminalAndCtrlC) {
    Terminal terminal;
    ScratchFolder folder;
    ToolSettings settings{folder.Path()};
    settings.standardError = terminal.Side();
    settings.discardOutput = true;
    ToolRun run({"bandtunnel", "--frames", "2000000000", "--crc", "--animation", "a.gif"}, settings);
    terminal.Given();

    EXPECT_TRUE(terminal.Shows(" fps ") && terminal.Shows(" left")) << terminal.Shown();
    EXPECT_NE(terminal.Shown().find("/2000000000 frames"), std::string::npos) << terminal.Shown();
    kill(run.Pid(), SIGINT);
    const ToolResult result = run.Wait();
    EXPECT_EQ(result.signal, SIGINT);
    EXPECT_EQ(folder.List(), std::vector<std::string>{});
}

// A run whose output starts late runs the frames before quickly, and the bar counts only what is
// output: from 1:00 for 30 s, frames 4207 to 6308, it shows 2102 frames to do, never the 6308 it
// runs, and says that it is running up to the start while it is.
TEST(Tunnelcap, ProgressCountsTheFramesOutputWhenTheyStartLate) {
    Terminal terminal;
    ScratchFolder folder;
    ToolSettings settings{folder.Path()};
    settings.standardError = terminal.Side();
    // Slow enough to be seen: a large GIF, and a terminal from the start.
    ToolRun run({"glowtunnel", "--start", "1:00", "--length", "30", "--size", "8x", "--animation", "a.gif"}, settings);
    terminal.Given();
    const bool seen = terminal.Shows("/2102 frames") && terminal.Shows(" left");
    kill(run.Pid(), SIGINT);
    run.Wait();
    EXPECT_TRUE(seen) << terminal.Shown();
    EXPECT_EQ(terminal.Shown().find("/6308"), std::string::npos) << terminal.Shown();
    EXPECT_EQ(terminal.Shown().find("/4206"), std::string::npos) << terminal.Shown();
    EXPECT_EQ(folder.List(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tunnel
