// The desktop window's parts that need no display: its options, where the picture goes, how it is
// scaled, which way it is presented, the hand-over of frames between the engine and the display,
// when the window looks for a frame and presents it (with the display simulated), and the
// screenshot's names.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/desktop_options.h"
#include "documented_commands.h"
#include "desktop/frame_mailbox.h"
#include "page.h"
#include "programs.h"
#include "desktop/picture_layout.h"
#include "desktop/picture_scaler.h"
#include "desktop/presentation_pace.h"
#include "desktop/key_press.h"
#include "desktop/refresh_clock.h"
#include "sdl/presentation_choice.h"
#include "window_captures/screenshot.h"

namespace tunnel::desktop {
namespace {

using captures::WriteScreenshot;
using sdl::ChoosePresentation;
using sdl::IsSoftwareRenderer;
using sdl::NeedsProbe;
using sdl::PresentationPlan;
using sdl::PresentPath;
using sdl::RendererReport;

// Lets a test write the arguments as a braced list. It passes no platform offers, so the parser
// works with the full set of options, --vsync included; tests of a narrower platform call
// ParseDesktopOptions themselves.
std::optional<DesktopOptions> Parse(std::vector<std::string_view> arguments, std::string& error) {
    return ParseDesktopOptions(arguments, error);
}

TEST(DesktopOptions, TakesEachOptionInBothForms) {
    std::string error;
    const auto options = Parse({"--fullscreen", "--size", "800x600", "--scale=integer", "--aspect", "square",
                                "--vsync=off"},
                               error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->fullscreen);
    EXPECT_EQ(options->windowWidth, 800);
    EXPECT_EQ(options->windowHeight, 600);
    EXPECT_EQ(options->scale, ScaleMode::Integer);
    EXPECT_EQ(options->aspect, PixelAspect::Square);
    EXPECT_EQ(options->vsync, VsyncChoice::Off);
    EXPECT_FALSE(options->help);

    const auto defaults = Parse({}, error);
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->fullscreen);
    EXPECT_EQ(defaults->windowWidth, 0);
    EXPECT_EQ(defaults->scale, ScaleMode::Fit);
    EXPECT_EQ(defaults->aspect, PixelAspect::Monitor);
    EXPECT_EQ(defaults->vsync, VsyncChoice::Auto);

    const auto other = Parse({"--aspect=4:3", "--scale", "fit", "--vsync", "on", "--size=1x32767"}, error);
    ASSERT_TRUE(other) << error;
    EXPECT_EQ(other->aspect, PixelAspect::Monitor);
    EXPECT_EQ(other->vsync, VsyncChoice::On);
    EXPECT_EQ(other->windowWidth, 1);
    EXPECT_EQ(other->windowHeight, 32767);

    for (std::vector<std::string_view> help : {std::vector<std::string_view>{"--help"}, {"-h"}, {"--vsync", "on", "--help"}}) {
        const auto asked = Parse(help, error);
        ASSERT_TRUE(asked);
        EXPECT_TRUE(asked->help);
    }
    EXPECT_TRUE(Parse({"--version"}, error)->version);
}

TEST(DesktopOptions, RefusesWhatItDoesNotTakeWithOneLineNamingIt) {
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"--frames"}, "unknown option '--frames'"},
        {{"--frames=3"}, "unknown option '--frames'"},
        {{"-f"}, "unknown option '-f'"},
        {{"--"}, "unknown option '--'"},
        {{"glowtunnel"}, "unexpected argument 'glowtunnel'"},
        {{"--size"}, "--size takes a size WxH, such as 960x720, each side 1..32767"},
        {{"--size", "960"}, "--size takes a size WxH, such as 960x720, each side 1..32767; not '960'"},
        {{"--size=0x720"}, "not '0x720'"},
        {{"--size=32768x720"}, "not '32768x720'"},
        {{"--size=960x-1"}, "not '960x-1'"},
        {{"--size=960x720x2"}, "not '960x720x2'"},
        {{"--size=99999999999999999999x1"}, "not '99999999999999999999x1'"},
        {{"--window", "1280x960"}, "the window's size is --size now: write --size 1280x960"},
        {{"--window"}, "the window's size is --size now: write --size WxH"},
        {{"--scale", "2"}, "--scale takes fit or integer, not '2'"},
        {{"--scale"}, "--scale takes fit or integer"},
        {{"--aspect", "16:10"}, "--aspect takes 4:3 or square, not '16:10'"},
        {{"--vsync", "yes"}, "--vsync takes on or off, not 'yes'"},
        {{"--fullscreen=yes"}, "--fullscreen takes no value"},
        {{"--scale", "fit", "--scale", "integer"}, "--scale is given more than once"},
    };
    for (const auto& [arguments, message] : cases) {
        std::string error;
        EXPECT_FALSE(ParseDesktopOptions(arguments, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Each expected pair is the root flag and the window id, with 0 for no window named. 0x2a00007 and
// 44040199 are the same id, so the hexadecimal and decimal cases must agree.
TEST(DesktopOptions, TakesXScreenSaversCommandLine) {
    // XScreenSaver writes its options with one dash or two, and the window id in hexadecimal.
    const std::pair<std::vector<std::string_view>, std::pair<bool, unsigned long>> cases[] = {
        {{"-root"}, {true, 0}},
        {{"--root"}, {true, 0}},
        {{"-window-id", "0x2a00007"}, {false, 0x2a00007}},
        {{"--window-id", "0X2A00007"}, {false, 0x2a00007}},
        {{"-window-id=44040199"}, {false, 44040199}},
        {{"--window-id=0x1fffffff", "--scale", "integer", "--aspect=square"}, {false, 0x1fffffff}},
        {{}, {false, 0}},
    };
    // Either the root flag or a window id makes this a screensaver run, and the empty command line
    // makes it an ordinary one; Screensaver() has to follow from those two values alone.
    for (const auto& [arguments, expected] : cases) {
        std::string error;
        const auto options = Parse(arguments, error);
        ASSERT_TRUE(options) << error;
        EXPECT_EQ(std::pair(options->root, options->windowId), expected);
        EXPECT_EQ(options->Screensaver(), expected.first || expected.second != 0);
    }
}

TEST(DesktopOptions, RefusesWhatAHackCannotDo) {
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"-window-id"}, "--window-id takes an X window id, such as 0x2a00007"},
        {{"-window-id", "0"}, "; not '0'"},
        {{"--window-id", "0x"}, "; not '0x'"},
        {{"--window-id", "0x20000000"}, "; not '0x20000000'"},
        {{"--window-id", "-5"}, "; not '-5'"},
        {{"--window-id", "12abc"}, "; not '12abc'"},
        {{"--window-id", "99999999999999999999"}, "; not '99999999999999999999'"},
        {{"-root=yes"}, "--root takes no value"},
        {{"-root", "--root"}, "--root is given more than once"},
        {{"-root", "--fullscreen"}, "--fullscreen is for a window of the program's own, not with --root"},
        {{"-window-id", "5", "--size", "800x600"}, "--size is for a window of the program's own, not with --window-id"},
        {{"--vsync", "on", "-root"}, "--vsync is for a window of the program's own"},
        {{"-rootx"}, "unknown option '-rootx'"},
        {{"-window"}, "unknown option '-window'"},
    };
    for (const auto& [arguments, message] : cases) {
        std::string error;
        EXPECT_FALSE(Parse(arguments, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// The order of choice is the id on the command line, then the environment's, then 0 for the root
// window. An id given together with --root still wins.
TEST(DesktopOptions, TheHacksWindowIsTheOneNamedElseXScreenSaversElseTheRoot) {
    // The environment text is passed in rather than read from the process, so the cases need not
    // change real variables. A null pointer means the variable is not set.
    struct Case {
        std::vector<std::string_view> arguments;
        const char* environment;
        unsigned long window;
    };
    const Case cases[] = {
        {{"-window-id", "0x400001"}, "0x600001", 0x400001},  // the window named wins
        {{"--root", "--window-id", "0x400001"}, "0x600001", 0x400001},  // xscreensaver-settings' preview
        {{"-root"}, "0x600001", 0x600001},                   // XScreenSaver's
        {{"-root"}, "6291457", 6291457},
        {{"-root"}, nullptr, 0},                             // the root window
    };
    for (const Case& c : cases) {
        std::string error;
        const auto options = Parse(c.arguments, error);
        ASSERT_TRUE(options) << error;
        // Starts at 1, a value no case expects, so that the root window's 0 has to be written by
        // the call and cannot be a leftover.
        unsigned long window = 1;
        EXPECT_TRUE(ScreensaverWindowId(*options, c.environment, window, error)) << error;
        EXPECT_EQ(window, c.window);
    }
    // A variable that is set but holds no usable id is an error, not a reason to fall back to the
    // root window. That includes 0, although 0 is what the result uses for the root, and
    // 0x123456789, which is above the highest id accepted on the command line.
    for (const char* bad : {"", "root", "0", "0x", "0x123456789"}) {
        std::string error;
        unsigned long window = 0;
        EXPECT_FALSE(ScreensaverWindowId(*Parse({"-root"}, error), bad, window, error)) << bad;
        EXPECT_EQ(error, "XSCREENSAVER_WINDOW is '" + std::string(bad) + "', which is no X window id");
    }
}

TEST(DesktopOptions, HelpNamesEveryOption) {
    const std::string help = HelpText("bandtunnel");
    for (const char* option : {"--fullscreen", "--size WxH", "--scale fit|integer", "--aspect 4:3|square",
                               "--vsync on|off", "--help", "--version", "Ctrl+F5", "Alt+Enter", "bandtunnel-FRAME.png",
                               "-root", "--root", "-window-id, --window-id ID", "XSCREENSAVER_WINDOW", "\nKeys:\n",
                               "\nExit status: 0 after a key"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    EXPECT_EQ(UsageLine("bandtunnel").find('\n'), std::string::npos);
}

// Every command of a program (or of scripts/run.sh, which takes a program first) in the README and
// the docs goes through the parser: each still says what it did when it was written down.
TEST(DesktopOptions, EveryDocumentedCommandParses) {
    std::vector<std::string> commands = {"scripts/run.sh"};
    for (const TunnelConfig* program : kPrograms) commands.push_back(program->name);
    const std::vector<testing_support::DocumentedCommand> found = testing_support::DocumentedCommands(commands);
    EXPECT_GE(found.size(), 3u);
    for (const testing_support::DocumentedCommand& command : found) {
        std::vector<std::string_view> arguments(command.arguments.begin(), command.arguments.end());
        if (!arguments.empty() && FindProgram(arguments.front())) arguments.erase(arguments.begin());
        std::string error;
        EXPECT_TRUE(ParseDesktopOptions(arguments, error)) << command.where << ": "
                                                           << testing::PrintToString(command.arguments) << ": " << error;
    }
}

TEST(DesktopOptions, APlatformWithoutVsyncOrVideoNeitherTakesNorMentionsThem) {
    // The Windows programs: GDI has no say in the display's refresh, and there is no video.
    const DesktopOffers windows{false, false};
    std::string error;
    for (std::vector<std::string_view> arguments :
         {std::vector<std::string_view>{"--vsync", "on"}, {"--vsync=off"}, {"--fullscreen", "--vsync"}}) {
        EXPECT_FALSE(ParseDesktopOptions(arguments, error, windows));
        EXPECT_EQ(error, "unknown option '--vsync'");
    }
    const auto options = ParseDesktopOptions({"--fullscreen", "--size", "640x480", "--aspect=square"}, error, windows);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->windowWidth, 640);
    EXPECT_EQ(UsageLine("glowtunnel", windows),
              "usage: glowtunnel [--fullscreen] [--size WxH] [--scale fit|integer] [--aspect 4:3|square] [--help] "
              "[--version]");
    const std::string help = HelpText("glowtunnel", windows);
    for (const char* absent : {"--vsync", "Ctrl+Alt+F5", ".mkv"}) EXPECT_EQ(help.find(absent), std::string::npos) << absent;
    for (const char* present : {"--fullscreen", "--size WxH", "Alt+Enter", "glowtunnel-FRAME.png"}) {
        EXPECT_NE(help.find(present), std::string::npos) << present;
    }
}

// The page is 320x200. Square pixels give a picture of 8:5, and the monitor aspect stretches the
// same page to 4:3.
TEST(PictureLayout, PlacesThePictureAsTheScaleAndAspectSay) {
    struct Case {
        int width, height;
        ScaleMode scale;
        PixelAspect aspect;
        Box picture;
    };
    // Margins are halved and rounded down, so an odd spare pixel falls on the right or bottom. In
    // 1920x1080 with integer scale, k = 5 gives 1000 rows and 4000 / 3 = 1333 columns, and x is
    // 587 / 2 = 293. In 1280x1024 five rows per pixel would fit the height, but 1333 columns
    // exceed 1280, so k drops to 4: 1067x800.
    const Case cases[] = {
        {960, 720, ScaleMode::Fit, PixelAspect::Monitor, {0, 0, 960, 720}},
        {1920, 1080, ScaleMode::Fit, PixelAspect::Monitor, {240, 0, 1440, 1080}},
        {1000, 1000, ScaleMode::Fit, PixelAspect::Monitor, {0, 125, 1000, 750}},
        {960, 720, ScaleMode::Fit, PixelAspect::Square, {0, 60, 960, 600}},
        {1920, 1080, ScaleMode::Fit, PixelAspect::Square, {96, 0, 1728, 1080}},
        // Integer: 200k rows; with 4:3 the width is 800k/3 rounded.
        {960, 720, ScaleMode::Integer, PixelAspect::Monitor, {80, 60, 800, 600}},
        {1920, 1080, ScaleMode::Integer, PixelAspect::Monitor, {293, 40, 1333, 1000}},
        {1280, 1024, ScaleMode::Integer, PixelAspect::Monitor, {106, 112, 1067, 800}},
        {1920, 1080, ScaleMode::Integer, PixelAspect::Square, {160, 40, 1600, 1000}},
        {640, 400, ScaleMode::Integer, PixelAspect::Square, {0, 0, 640, 400}},
        // Narrow windows bound k by the width.
        {600, 1080, ScaleMode::Integer, PixelAspect::Monitor, {33, 340, 533, 400}},
        // Less than 200 rows: the largest picture instead.
        {320, 199, ScaleMode::Integer, PixelAspect::Monitor, {27, 0, 265, 199}},
        {100, 50, ScaleMode::Integer, PixelAspect::Square, {10, 0, 80, 50}},
        {1, 1, ScaleMode::Fit, PixelAspect::Monitor, {0, 0, 1, 1}},
        {1, 1, ScaleMode::Integer, PixelAspect::Square, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Box box = PictureBox(c.width, c.height, c.scale, c.aspect);
        EXPECT_EQ(box, c.picture) << c.width << "x" << c.height << " scale " << static_cast<int>(c.scale)
                                  << " aspect " << static_cast<int>(c.aspect) << ": " << box.w << "x" << box.h
                                  << "+" << box.x << "+" << box.y;
    }
}

// The window's inside is a whole multiple of 320x240, or of 320x200 with square pixels, and the
// frame around it must fit in the usable area too.
TEST(PictureLayout, OpensTheLargestWholeMultipleThatFitsWithItsFrame) {
    // This frame costs 25 rows, 20 above and 5 below, and 2 columns, one at each side.
    const Frame frame{20, 1, 5, 1};
    struct Case {
        Box usable;
        Frame frame;
        PixelAspect aspect;
        int width, height;
    };
    // In 1280x1024 a fourfold 1280x960 fails by the frame's 2 columns alone, so threefold is
    // chosen. In 1280x720 the frame leaves 695 rows, too few for 720, hence 640x480. In 300x240 it
    // leaves 215 rows, and 215 x 4 / 3 rounds down to 286. Where the frame leaves no room at all,
    // the size stays at 1x1.
    const Case cases[] = {
        {{0, 0, 1280, 1024}, frame, PixelAspect::Monitor, 960, 720},
        {{0, 0, 1280, 720}, frame, PixelAspect::Monitor, 640, 480},
        {{0, 0, 1280, 720}, Frame{}, PixelAspect::Monitor, 960, 720},  // no frame: it fits exactly
        {{0, 0, 1280, 720}, frame, PixelAspect::Square, 960, 600},
        {{0, 0, 1280, 600}, frame, PixelAspect::Square, 640, 400},
        {{0, 0, 1366, 738}, frame, PixelAspect::Monitor, 640, 480},  // a laptop's screen less its panel
        {{0, 0, 800, 600}, frame, PixelAspect::Monitor, 640, 480},
        {{0, 0, 640, 480}, frame, PixelAspect::Monitor, 320, 240},
        // Not even 320x240: the largest 4:3 box the room holds.
        {{0, 0, 300, 240}, frame, PixelAspect::Monitor, 286, 215},
        {{0, 0, 10, 10}, frame, PixelAspect::Monitor, 1, 1},
        {{0, 0, 1, 1}, frame, PixelAspect::Monitor, 1, 1},
    };
    // Just the width and height are compared; where the window goes is CentredWindow's part,
    // tested next.
    for (const Case& c : cases) {
        const Box size = DefaultWindowSize(c.usable, c.frame, c.aspect);
        EXPECT_EQ(size.w, c.width) << c.usable.w << "x" << c.usable.h;
        EXPECT_EQ(size.h, c.height) << c.usable.w << "x" << c.usable.h;
    }
}

TEST(PictureLayout, CentresTheWindowAndKeepsItsFrameOnTheScreen) {
    // No frame: the middle.
    EXPECT_EQ(CentredWindow({0, 0, 1280, 1024}, Frame{}, 960, 720), (Box{160, 152, 960, 720}));
    // The area need not start at 0,0: its corner is added to the margins, so x is 100 + 160 and y
    // is 50 + 152.
    EXPECT_EQ(CentredWindow({100, 50, 1280, 1024}, Frame{}, 960, 720), (Box{260, 202, 960, 720}));
    // With a frame, whether the window manager places the inside or the frame at the position, the
    // whole window stays in the area.
    const Box usable{0, 0, 1280, 720};
    // A title bar of 20 rows makes the two readings of a window position differ visibly.
    const Frame frame{20, 1, 5, 1};
    const Box place = CentredWindow(usable, frame, 640, 480);
    // A position can mean the corner of the inside or of the frame, and the one result has to suit
    // both. With 480 rows inside, y must be at least 20 for the first reading and at most 720 -
    // 505 = 215 for the second.
    for (const bool framePlaced : {false, true}) {
        const int frameTop = framePlaced ? place.y : place.y - frame.top;
        const int frameLeft = framePlaced ? place.x : place.x - frame.left;
        EXPECT_GE(frameTop, 0);
        EXPECT_GE(frameLeft, 0);
        EXPECT_LE(frameTop + frame.top + 480 + frame.bottom, 720);
        EXPECT_LE(frameLeft + frame.left + 640 + frame.right, 1280);
    }
    // Larger than the area: the title bar stays on it.
    EXPECT_EQ(CentredWindow(usable, frame, 2000, 2000).y, 20);
    // When the window cannot fit, the position is the frame's own top and left, 20 and 1. Read as
    // the inside's corner, that puts the frame exactly at the area's edge.
    EXPECT_EQ(CentredWindow(usable, frame, 2000, 2000).x, 1);
}

TEST(PictureLayout, EachPagePixelGetsItsShareOfThePicture) {
    // 960 columns: three each. 720 rows: 3.6 each, so rows of 3 and 4, in a fixed pattern.
    std::vector<int> columns(kPageWidth), rows(kPageHeight);
    // Counts how many picture columns and rows draw from each page pixel. An index outside the
    // page would write past these vectors, so the later bounds checks matter to this use as well.
    for (int x = 0; x < 960; ++x) ++columns[SourceIndex(x, 960, kPageWidth)];
    for (int y = 0; y < 720; ++y) ++rows[SourceIndex(y, 720, kPageHeight)];
    for (int count : columns) EXPECT_EQ(count, 3);
    for (int count : rows) EXPECT_TRUE(count == 3 || count == 4) << count;
    // 1000 rows (integer scale): five each.
    for (int y = 0; y < 1000; ++y) EXPECT_EQ(SourceIndex(y, 1000, kPageHeight), y / 5);
    // The middle of the picture pixel: a picture at least as large as the page starts and ends
    // with the page's first and last pixels; a smaller one skips page pixels evenly, in order.
    for (int size : {1, 2, 199, 200, 201, 333, 719, 32767}) {
        // The sizes surround 200, the page's height, and run from a single pixel to the largest
        // window side.
        SCOPED_TRACE(size);
        // The end pixels are checked just for pictures of at least 200 rows. A smaller one samples
        // at the middle of wider steps and may begin past page pixel 0, as the last line of this
        // test shows for 100 rows.
        if (size >= kPageHeight) {
            EXPECT_EQ(SourceIndex(0, size, kPageHeight), 0);
            EXPECT_EQ(SourceIndex(size - 1, size, kPageHeight), kPageHeight - 1);
        }
        // Going right, the source column may stay or grow, by no more than 320 / size rounded up.
        // For 199 columns that is 2, for 200 it is also 2, and from 320 columns on it is 1, so no
        // page column is passed over.
        for (int i = 1; i < size; ++i) {
            ASSERT_GE(SourceIndex(i, size, kPageWidth), SourceIndex(i - 1, size, kPageWidth));
            ASSERT_LE(SourceIndex(i, size, kPageWidth) - SourceIndex(i - 1, size, kPageWidth), (kPageWidth + size - 1) / size);
        }
        // As the indices do not fall, bounding the last one bounds them all.
        EXPECT_LT(SourceIndex(size - 1, size, kPageWidth), kPageWidth);
    }
    // The middle rule in numbers: (2i + 1) x 200 / (2 x size) gives 200 / 2 = 100 for a single
    // row, and 200 / 200 = 1 for the first of 100 rows.
    EXPECT_EQ(SourceIndex(0, 1, kPageHeight), 100);
    EXPECT_EQ(SourceIndex(0, 100, kPageHeight), 1);
}

// Compares each stored pixel with one worked out from SourceIndex and the palette, so the scaler
// and PictureLayout must agree on which page pixel lands where.
TEST(PictureScaler, DrawsEveryPixelThroughThePaletteAndNothingBesides) {
    std::vector<std::uint8_t> page(kPageBytes);
    // The pattern changes by 7 from one column to the next and by 205 modulo 256 from one row to
    // the next, so a source pixel taken one place off in either direction gives another index.
    for (int i = 0; i < kPageBytes; ++i) page[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i * 7 + i / 320 * 13) & 255);
    std::uint32_t colours[256];
    // The product is taken before the exclusive or, in unsigned arithmetic that may wrap. All four
    // bytes vary with the index, so a lost or exchanged byte shows up.
    for (int i = 0; i < 256; ++i) colours[i] = 0x01020304u * static_cast<std::uint32_t>(i) ^ 0xa5c3e1f7u;

    struct Case {
        int width, height, bytesPerPixel;
    };
    // The shapes include enlarging both ways, the page's own size, very wide pictures with fewer
    // rows than the page, reductions, and all pixel widths from 1 to 4 bytes.
    for (const Case c : {Case{960, 720, 4}, Case{1440, 1080, 4}, Case{1333, 1000, 4}, Case{320, 200, 4},
                         Case{2560, 20, 4}, Case{3000, 10, 4}, Case{333, 201, 3}, Case{640, 480, 2},
                         Case{100, 60, 1}, Case{1, 1, 4}, Case{7, 500, 3}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.bytesPerPixel));
        PictureScaler scaler;
        // The shape must be set before drawing, as Draw is given neither size nor pixel width.
        scaler.SetShape(c.width, c.height, c.bytesPerPixel);
        // Rows with room after them, which must stay as they were.
        const long pitch = static_cast<long>(c.width) * c.bytesPerPixel + 5;
        // The 5 extra bytes a row mean that a 4-byte picture's second row does not start at a
        // multiple of 4. The filler 0xee marks bytes that have not been touched.
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(pitch * c.height), 0xee);
        scaler.Draw(page.data(), colours, picture.data(), pitch);
        // Mismatches are counted and checked once per shape, because a 1440x1080 picture has over
        // 1.5 million pixels and a failure for each would bury the result.
        int wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* row = picture.data() + y * pitch;
            for (int x = 0; x < c.width; ++x) {
                const std::uint8_t index = page[static_cast<std::size_t>(SourceIndex(y, c.height, kPageHeight) * kPageWidth +
                                                                          SourceIndex(x, c.width, kPageWidth))];
                // Zeroed first, since the copy below fills just 1 to 4 bytes of it. On a
                // little-endian machine these are the low bytes, which is what the mask keeps of
                // the expected colour.
                std::uint32_t stored = 0;
                std::memcpy(&stored, row + x * c.bytesPerPixel, static_cast<std::size_t>(c.bytesPerPixel));
                // Four bytes need a case of their own: shifting a 32-bit value by 32 is undefined.
                // For three bytes the mask is (1 << 24) - 1 = 0xffffff.
                const std::uint32_t mask = c.bytesPerPixel == 4 ? 0xffffffffu : (1u << (8 * c.bytesPerPixel)) - 1;
                if (stored != (colours[index] & mask)) ++wrong;
            }
            // The bytes between the end of a row's pixels and the next row must still hold the
            // filler, which catches a scaler that writes whole blocks past the width.
            for (long gap = static_cast<long>(c.width) * c.bytesPerPixel; gap < pitch; ++gap) {
                if (row[gap] != 0xee) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// The verdict decides between the two ways of presenting tested below, so an error in either
// direction matters.
TEST(PresentationChoice, TellsSoftwareRenderersFromHardwareOnes) {
    // The word LLVM cannot be the test: the llvmpipe report has it, but so does the Radeon one,
    // which is hardware. Equally the driver's name does not settle it, as opengl and opengles2
    // stand on both sides.
    const std::pair<RendererReport, bool> cases[] = {
        {{true, "opengl", true, "llvmpipe (LLVM 15.0.6, 256 bits)"}, true},
        {{true, "opengl", true, "softpipe"}, true},
        {{true, "opengles2", true, "Software Rasterizer"}, true},
        {{true, "opengl", true, "Mesa DRI swrast"}, true},
        {{true, "direct3d11", true, "Microsoft Basic Render Driver"}, true},
        {{true, "software", false, ""}, true},
        {{true, "opengl", false, "AMD Radeon"}, true},  // not accelerated, whatever it says
        {{false, "", false, ""}, true},                 // none at all
        {{true, "opengl", true, "AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)"}, false},
        {{true, "opengl", true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)"}, false},
        {{true, "opengles2", true, "Mali-G52"}, false},
        {{true, "metal", true, ""}, false},
    };
    for (const auto& [report, software] : cases) {
        EXPECT_EQ(IsSoftwareRenderer(report), software) << report.name << " " << report.glRenderer;
    }
}

// The path and the sync flag are separate results, drawn from three inputs: what the user asked
// for, whether a driver is forced, and what the renderer reports.
TEST(PresentationChoice, PicksThePathAndVerticalSync) {
    const RendererReport llvmpipe{true, "opengl", true, "llvmpipe (LLVM 15.0.6, 256 bits)"};
    const RendererReport gpu{true, "opengl", true, "AMD Radeon RX 6600"};
    const RendererReport none{};
    struct Case {
        VsyncChoice vsync;
        bool forced;
        RendererReport report;
        PresentPath path;
        bool sync;
    };
    // Auto and Off differ just where the renderer is hardware, in the sync flag. On overrides the
    // report entirely, and a forced driver fixes the path but leaves Auto's sync to the report:
    // off for llvmpipe, on for the hardware renderer.
    const Case cases[] = {
        {VsyncChoice::Auto, false, llvmpipe, PresentPath::WindowSurface, false},
        {VsyncChoice::Off, false, llvmpipe, PresentPath::WindowSurface, false},
        {VsyncChoice::Auto, false, none, PresentPath::WindowSurface, false},
        {VsyncChoice::Auto, false, gpu, PresentPath::Renderer, true},
        {VsyncChoice::Off, false, gpu, PresentPath::Renderer, false},
        // Vertical sync asked for: only the renderer has it, whatever the renderer is.
        {VsyncChoice::On, false, llvmpipe, PresentPath::Renderer, true},
        {VsyncChoice::On, false, gpu, PresentPath::Renderer, true},
        // SDL_RENDER_DRIVER forces the renderer; it syncs by default where it is hardware.
        {VsyncChoice::Auto, true, llvmpipe, PresentPath::Renderer, false},
        {VsyncChoice::Auto, true, gpu, PresentPath::Renderer, true},
        {VsyncChoice::Off, true, gpu, PresentPath::Renderer, false},
        {VsyncChoice::On, true, llvmpipe, PresentPath::Renderer, true},
    };
    // The failure text prints the three inputs run together, which is enough to find the row in
    // the table.
    for (const Case& c : cases) {
        const PresentationPlan plan = ChoosePresentation(c.vsync, c.forced, c.report);
        EXPECT_EQ(plan.path, c.path) << static_cast<int>(c.vsync) << c.forced << c.report.glRenderer;
        EXPECT_EQ(plan.vsync, c.sync) << static_cast<int>(c.vsync) << c.forced << c.report.glRenderer;
    }
    // The probe serves to choose a path. With vertical sync on, or a driver forced, every case
    // above already goes to the renderer, so none is needed.
    EXPECT_TRUE(NeedsProbe(VsyncChoice::Auto, false));
    EXPECT_TRUE(NeedsProbe(VsyncChoice::Off, false));
    EXPECT_FALSE(NeedsProbe(VsyncChoice::On, false));
    EXPECT_FALSE(NeedsProbe(VsyncChoice::Auto, true));
}

// Separates what the window handles itself from what reaches the program as a key, which would end
// it. A shortcut or a bare modifier must therefore not be classed as a keystroke.
TEST(KeyPress, KeysForTheWindowAreNoKeystrokes) {
    struct Case {
        KeyPress key;
        KeyAction action;
    };
    // Repeats count for plain keys but not for shortcuts, or holding Alt+Enter would keep
    // switching the window back and forth. F5 needs Ctrl to be a shortcut, and Alt or Shift on top
    // turns the screenshot into recording. The named fields have to be written in the order
    // KeyPress declares them, so .alt comes before .ctrl.
    const Case cases[] = {
        {{.modifier = true}, KeyAction::None},
        {{.modifier = true, .ctrl = true}, KeyAction::None},
        {{}, KeyAction::Keystroke},
        {{.repeat = true}, KeyAction::Keystroke},  // a held key repeats into the buffer
        {{.enter = true}, KeyAction::Keystroke},
        {{.enter = true, .alt = true}, KeyAction::ToggleFullscreen},
        {{.enter = true, .alt = true, .repeat = true}, KeyAction::None},
        {{.f5 = true}, KeyAction::Keystroke},
        {{.f5 = true, .ctrl = true}, KeyAction::Screenshot},
        {{.f5 = true, .ctrl = true, .repeat = true}, KeyAction::None},
        {{.f5 = true, .alt = true, .ctrl = true}, KeyAction::Record},
        {{.f5 = true, .alt = true, .ctrl = true, .repeat = true}, KeyAction::None},
        {{.f5 = true, .ctrl = true, .shift = true}, KeyAction::Record},
        {{.f5 = true, .alt = true, .ctrl = true, .shift = true}, KeyAction::Record},
        {{.f5 = true, .alt = true}, KeyAction::Keystroke},
        {{.f5 = true, .shift = true}, KeyAction::Keystroke},
        {{.ctrl = true}, KeyAction::Keystroke},  // Ctrl+C and the like end it as any key does
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyKey(c.key), c.action) << c.key.modifier << c.key.enter << c.key.f5 << c.key.alt
                                               << c.key.ctrl << c.key.shift << c.key.repeat;
    }
}

// Gives every byte of a frame the same value, taken from its number, so a mixture of two
// neighbouring frames shows as bytes that differ. Palette values are kept to 0..63. The pixels
// repeat after 256 frames and the palette after 64.
void FillFrame(std::vector<std::uint8_t>& page, std::vector<std::uint8_t>& palette, long number) {
    std::memset(page.data(), static_cast<int>(number & 255), page.size());
    std::memset(palette.data(), static_cast<int>(number & 63), palette.size());
}

// The display may be slower than the engine, so frames it missed are dropped, not queued, and a
// frame already taken is not offered again.
TEST(FrameMailbox, HandsOverTheNewestFrameOnce) {
    FrameMailbox mailbox;
    std::vector<std::uint8_t> page(kPageBytes), palette(kPaletteBytes);
    ShownFrame shown;
    EXPECT_FALSE(mailbox.TakeNewer(shown));  // only the cleared screen so far
    // Three frames are published with no take between them, so just the third may come out.
    for (long number = 1; number <= 3; ++number) {
        FillFrame(page, palette, number);
        mailbox.Publish(page.data(), palette.data(), number);
    }
    ASSERT_TRUE(mailbox.TakeNewer(shown));
    EXPECT_EQ(shown.number, 3);
    // The last byte of the pixels and of the palette is looked at, which a copy that stopped short
    // would leave at another value.
    EXPECT_EQ(shown.pixels[kPageBytes - 1], 3);
    EXPECT_EQ(shown.palette[kPaletteBytes - 1], 3);
    EXPECT_FALSE(mailbox.TakeNewer(shown));
    // After an empty take the mailbox must still accept and hand over the next frame.
    FillFrame(page, palette, 4);
    mailbox.Publish(page.data(), palette.data(), 4);
    ASSERT_TRUE(mailbox.TakeNewer(shown));
    EXPECT_EQ(shown.number, 4);
    EXPECT_EQ(shown.pixels[0], 4);
}

// The engine writes frames while the display takes them. Every hundredth frame the engine waits
// until the display has taken it, so that the display is known to take frames all through the
// engine's writing, not only once it has finished; each frame taken is whole, newer than the one
// before, and the last one written is taken.
TEST(FrameMailbox, NeverHandsOverAFrameHalfWritten) {
    // The mailbox is shared by two threads with no lock in the test, so whatever keeps frames
    // whole has to be in the mailbox.
    FrameMailbox mailbox;
    // kFrames is a multiple of kEvery, so the engine also waits for the last frame, and at least
    // 30 frames are handed over while it runs.
    constexpr long kFrames = 3000;
    constexpr long kEvery = 100;
    // Only a mailbox that fails to hand frames over gets anywhere near this.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The display's progress, written by this thread and read by the engine; atomic because both
    // use it at once.
    std::atomic<long> latestTaken{0};
    std::atomic<bool> gaveUp{false};
    std::thread engine([&] {
        // One pair of buffers is refilled for every frame as soon as Publish returns, so a taken
        // frame can stay whole only if it no longer depends on them.
        std::vector<std::uint8_t> page(kPageBytes), palette(kPaletteBytes);
        for (long number = 1; number <= kFrames; ++number) {
            FillFrame(page, palette, number);
            mailbox.Publish(page.data(), palette.data(), number);
            // At a multiple of 100 the engine publishes nothing more until latestTaken catches up.
            // The newest frame is then that very one, so the display cannot satisfy the wait with
            // another.
            while (number % kEvery == 0 && latestTaken.load() < number) {
                if (std::chrono::steady_clock::now() > deadline) {
                    // The flag is raised before the thread ends, which stops the loop below and
                    // lets join return instead of hanging.
                    gaveUp = true;
                    return;
                }
                std::this_thread::yield();
            }
        }
    });
    ShownFrame shown;
    long previous = 0, torn = 0, backwards = 0;
    // Ends with the last frame, when the engine gives up, or at the shared deadline. The loop has
    // no ASSERT, since returning while the thread is still joinable would terminate the program.
    while (previous < kFrames && !gaveUp && std::chrono::steady_clock::now() < deadline) {
        if (!mailbox.TakeNewer(shown)) continue;
        // Counts a frame whose number is not above the previous one, which covers both a step back
        // and the same frame handed over twice.
        backwards += shown.number <= previous;
        previous = shown.number;
        // The engine is released before the bytes are checked, so it can write further frames
        // while this thread is still reading the one it holds.
        latestTaken = previous;
        const std::uint8_t value = static_cast<std::uint8_t>(shown.number & 255);
        for (std::uint8_t pixel : shown.pixels) torn += pixel != value;
        for (std::uint8_t component : shown.palette) torn += component != (shown.number & 63);
    }
    // The thread holds references to the locals here, so it must have ended before they go. It
    // ends in any case, because its wait watches the same deadline.
    engine.join();
    EXPECT_FALSE(gaveUp) << "the display never took frame " << latestTaken.load() + 1 << " or a later one";
    EXPECT_EQ(previous, kFrames);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(torn, 0);
}

// The window's presentation rule (desktop/presentation_pace.h), as the SDL window runs it, with
// the engine, the clock and the display simulated: the engine leaves frame n in the mailbox 200 us
// after the start of refresh n of the mode; the window waits until NextLook (in whole milliseconds,
// rounded up, as its Timeout does) and looks with ShowNewest, whose present returns at once, or, in
// step with a display (vertical sync), at the display's next refresh, `phase` after the mode's
// first plus whole periods of the display. Each frame presented must be the one of the refresh
// under way. Returns the numbers of the frames presented during `seconds`.
std::vector<long> Presented(double displayHz, std::chrono::nanoseconds phase, bool inStep, double seconds) {
    using namespace std::chrono;
    // A fixed, made-up start: all times are computed from it, so a run does not depend on the real
    // clock or on how busy the machine is.
    const RefreshClock::time_point first = RefreshClock::time_point{} + hours(1);
    const auto handedOver = [&](long n) { return RefreshStart(first, n) + microseconds(200); };
    const double period = 1e9 / displayHz;
    // Each refresh is computed from its number and rounded once. Adding up a rounded period would
    // drift: at 60 Hz a third of a nanosecond each time, 200 ns over ten seconds.
    const auto displayRefresh = [&](long long m) {
        return first + phase + nanoseconds(std::llround(static_cast<double>(m) * period));
    };
    // The first refresh of the display strictly after `time`.
    const auto nextDisplayRefresh = [&](RefreshClock::time_point time) {
        // The division gives a first estimate, rounded down also for times before the first
        // refresh, where it is negative. The two loops then correct it by comparing with the
        // rounded times, and the second does not go below refresh 0.
        long long m = static_cast<long long>(std::floor(static_cast<double>((time - first - phase).count()) / period));
        while (displayRefresh(m) <= time) ++m;
        while (m > 0 && displayRefresh(m - 1) > time) --m;
        return displayRefresh(m);
    };
    FrameMailbox mailbox;
    // The contents stay blank throughout, as this simulation judges frames by their numbers alone.
    std::vector<std::uint8_t> page(kPageBytes), palette(kPaletteBytes);
    long handed = 0;
    ShownFrame frame;
    PresentationPace pace;
    // The pace counts from the same start as the simulated engine; with another one, its looks
    // would not line up with the times frames are handed over.
    pace.Start(first);
    std::vector<long> numbers;
    long stale = 0;
    bool movedOn = true;  // time went on since the last look
    const RefreshClock::time_point end = first + nanoseconds(std::llround(seconds * 1e9));
    RefreshClock::time_point now = first;
    while (now < end) {
        const RefreshClock::time_point look = pace.NextLook(now);
        if (look > now) {
            // Rounding up means the wait cannot end before the look is due. A look due in 2.3 ms
            // is made after 3 ms, so it may be up to a millisecond late, and the rule has to allow
            // for that.
            now += ceil<milliseconds>(look - now);
        } else if (!movedOn) {
            // A rule that asks for another look at the same moment would loop here for ever, since
            // simulated time moves just by waiting or presenting. The run is ended with a failure
            // and returns what it has.
            ADD_FAILURE() << "looks again at once, with nothing new, at " << (now - first).count() << " ns";
            return numbers;
        }
        const RefreshClock::time_point lookedAt = now;
        // Publishes everything due by now before the look. After a long present this can be more
        // than one frame, of which the mailbox keeps the newest.
        while (handedOver(handed + 1) <= now) {
            ++handed;
            mailbox.Publish(page.data(), palette.data(), handed);
        }
        // The pace is told the time of the look before the present, which in step with a display
        // moves time on.
        pace.Looked(now);
        // The function passed in plays the display. It runs after the newer frame has been put in
        // `frame`, so it can compare that frame's number with the refresh under way.
        ShowNewest(mailbox, frame, [&] {
            // The frame of the refresh under way: looked for once the engine has left it, and
            // before the next one.
            if (frame.number != RefreshAt(first, now) && stale++ == 0) {
                // Just the first wrong frame is described, and the rest are counted for the check
                // at the end, so a rule that is off throughout gives two failures rather than
                // hundreds.
                ADD_FAILURE() << "the look at " << (now - first).count() << " ns, in refresh " << RefreshAt(first, now)
                              << ", presents frame " << frame.number;
            }
            numbers.push_back(frame.number);
            // A synchronised present blocks until the display's next refresh, so time jumps there;
            // otherwise it costs no time.
            if (inStep) now = nextDisplayRefresh(now);
        });
        // True if the present took time or the next look lies ahead. If neither holds, a second
        // look would happen at the same instant with nothing new, which the check above reports.
        movedOn = now > lookedAt || pace.NextLook(now) > now;
    }
    EXPECT_EQ(stale, 0) << "frames presented that were not the refresh's";
    return numbers;
}

// The mode's refresh rate, 70.086 Hz.
const double kModeHz = static_cast<double>(kRefreshRate.numerator) / kRefreshRate.denominator;

// Judges the sequence of frame numbers, since an uneven pattern of skips would be seen as judder
// even with the right count.
TEST(PresentationPace, AVsyncedDisplayShowsTheNewestFramesEvenly) {
    using std::chrono::nanoseconds;
    // The display's refreshes at phases all through its period against the mode's.
    for (int eighth = 0; eighth < 8; ++eighth) {
        // 60 Hz: 60 presents a second, every frame shown once at most, in order, about one frame in
        // seven skipped, evenly: never two in a row, and a skip every 6 or 7 frames.
        const nanoseconds phase60{std::llround(eighth * 1e9 / 60 / 8) + 12345};
        SCOPED_TRACE("phase " + std::to_string(phase60.count()) + " ns");
        const std::vector<long> at60 = Presented(60.0, phase60, true, 10.0);
        // Ten seconds at 60 Hz is 600 presents; one more or less is allowed for where the phase
        // puts the first and last.
        EXPECT_NEAR(static_cast<double>(at60.size()), 600.0, 1.0);
        std::vector<long> skipped;
        for (std::size_t i = 1; i < at60.size(); ++i) {
            // A larger number each time means no frame is shown twice or out of order, and a step
            // of at most 2 means no two are skipped together. A step from 5 to 7 records frame 6
            // as skipped.
            ASSERT_GT(at60[i], at60[i - 1]);
            ASSERT_LE(at60[i] - at60[i - 1], 2) << "at " << at60[i];
            if (at60[i] - at60[i - 1] == 2) skipped.push_back(at60[i] - 1);
        }
        // The mode makes 70.086 frames a second and the display shows 60, so about 10 x 10.086 =
        // 101 are skipped in ten seconds.
        EXPECT_NEAR(static_cast<double>(skipped.size()), 10.0 * (kModeHz - 60.0), 2.0);
        // One frame in 70.086 / 10.086, about 6.95, is skipped, so evenly spread skips lie 7 apart
        // and now and then 6.
        for (std::size_t i = 1; i < skipped.size(); ++i) {
            EXPECT_GE(skipped[i] - skipped[i - 1], 6) << skipped[i];
            EXPECT_LE(skipped[i] - skipped[i - 1], 7) << skipped[i];
        }
        // A display as fast as the mode or faster shows every frame, each once: at any phase, the
        // display's refresh landing right where the window looks for a frame among them.
        for (double hz : {70.086, kModeHz, 75.0, 144.0}) {
            // The first round uses the frame margin itself as the phase, to hit the moment of the
            // look; the others go through the display's period in eighths.
            const nanoseconds phase = eighth == 0 ? nanoseconds(kFrameMargin)
                                                  : nanoseconds{std::llround(eighth * 1e9 / hz / 8) + 12345};
            const std::vector<long> shown = Presented(hz, phase, true, 10.0);
            // Without a first element, front() would be undefined, so an empty run has to stop
            // here.
            ASSERT_FALSE(shown.empty());
            EXPECT_EQ(shown.front(), 1) << hz << " Hz";
            for (std::size_t i = 1; i < shown.size(); ++i) ASSERT_EQ(shown[i], shown[i - 1] + 1) << hz << " Hz at " << i;
            // The count follows the mode, not the display: about 701 frames in ten seconds even at
            // 144 Hz, where the display has 1440 refreshes.
            EXPECT_NEAR(static_cast<double>(shown.size()), 10.0 * kModeHz, 2.0) << hz << " Hz";
        }
    }
}

TEST(PresentationPace, AWindowNotInStepWithTheDisplayShowsEveryFrameOnce) {
    // Out of step, the present takes no time and the display's refreshes are not consulted, so the
    // 60 Hz given here has no effect and all of the mode's 701 or so frames are expected.
    const std::vector<long> shown = Presented(60.0, std::chrono::nanoseconds{0}, false, 10.0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), 1);
    for (std::size_t i = 1; i < shown.size(); ++i) ASSERT_EQ(shown[i], shown[i - 1] + 1) << "at " << i;
    EXPECT_NEAR(static_cast<double>(shown.size()), 10.0 * kModeHz, 2.0);
}

// Gives each test a new folder of its own, so files from another test or an earlier run cannot
// influence which names are free.
class ScreenshotFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the six X's in place with the name it made.
        char pattern[] = "/tmp/screenshot-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
    }
    // Files go first, since rmdir removes empty folders alone. unlink does not remove a folder, so
    // a test that makes one inside must remove it itself.
    void TearDown() override {
        for (const std::string& name : Names()) unlink((folder_ + "/" + name).c_str());
        rmdir(folder_.c_str());
    }
    // Lists all entries but the folder itself and its parent, hidden ones included, so a forgotten
    // temporary file would be seen. A set makes comparisons independent of the order readdir
    // gives; a folder that cannot be opened gives an empty one.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        if (DIR* dir = opendir(folder_.c_str())) {
            while (dirent* entry = readdir(dir)) {
                if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) names.insert(entry->d_name);
            }
            closedir(dir);
        }
        return names;
    }
    std::string folder_;
};

// Reads the whole file unchanged, in binary. A missing file gives an empty string, so comparing
// with known text also shows that the file exists.
std::string Contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

TEST_F(ScreenshotFolder, NamesTheFrameAndNeverReplacesAFile) {
    ShownFrame frame;
    frame.number = 33;
    // One pixel is set so that the picture is not a single flat colour.
    frame.pixels[5] = 7;
    // Puts a file in the way of the second name before anything is written. The stream is a
    // temporary, so the file is complete and closed at the end of this line.
    std::ofstream(folder_ + "/glowtunnel-33-2.png") << "kept";
    std::string name, error;
    ASSERT_TRUE(WriteScreenshot("glowtunnel", frame, folder_, name, error)) << error;
    EXPECT_EQ(name, folder_ + "/glowtunnel-33.png");
    // The same frame again: the plain name is now taken by the first screenshot and -2 by the
    // planted file, so the search has to go on to -3.
    ASSERT_TRUE(WriteScreenshot("glowtunnel", frame, folder_, name, error)) << error;
    EXPECT_EQ(name, folder_ + "/glowtunnel-33-3.png");  // -2 is taken
    EXPECT_EQ(Contents(folder_ + "/glowtunnel-33-2.png"), "kept");
    const std::string png = Contents(folder_ + "/glowtunnel-33.png");
    // The eight bytes every PNG file starts with.
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // Two screenshots of one frame must be identical byte for byte, so nothing that varies between
    // calls, such as the time, may go into the file.
    EXPECT_EQ(Contents(folder_ + "/glowtunnel-33-3.png"), png);
    // A folder in the way of a name is skipped as a file is.
    mkdir((folder_ + "/glowtunnel-34.png").c_str(), 0755);
    frame.number = 34;
    ASSERT_TRUE(WriteScreenshot("glowtunnel", frame, folder_, name, error)) << error;
    EXPECT_EQ(name, folder_ + "/glowtunnel-34-2.png");
    // Removed here because the listing below expects files alone and TearDown could not delete a
    // folder.
    rmdir((folder_ + "/glowtunnel-34.png").c_str());
    // Nothing else: no temporaries left.
    EXPECT_EQ(Names(), (std::set<std::string>{"glowtunnel-33.png", "glowtunnel-33-2.png", "glowtunnel-33-3.png",
                                              "glowtunnel-34-2.png"}));
    // The third argument is the attempt: the first has no suffix, and later ones append their
    // number, which is why the second name above ends in -2.
    EXPECT_EQ(ScreenshotName("bandtunnel", 0, 1), "bandtunnel-0.png");
    EXPECT_EQ(ScreenshotName("bandtunnel", 123456, 17), "bandtunnel-123456-17.png");
}

// A missing folder is reported, not created. The message carries the full name the screenshot
// would have had and the system's reason, and the parent folder must stay empty afterwards.
TEST_F(ScreenshotFolder, SaysWhyWhenTheFolderCannotBeWritten) {
    ShownFrame frame;
    frame.number = 9;
    std::string name, error;
    EXPECT_FALSE(WriteScreenshot("twintunnel", frame, folder_ + "/gone", name, error));
    EXPECT_EQ(error, "cannot write '" + folder_ + "/gone/twintunnel-9.png': No such file or directory");
    EXPECT_TRUE(Names().empty());
}

}  // namespace
}  // namespace tunnel::desktop
