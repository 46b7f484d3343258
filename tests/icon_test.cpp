// The pictures made smaller for the icons (media/pictures.h), the icons themselves
// (tools/tunnelicon), and their RGBA PNGs read back with libspng.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "icon.h"
#include "media/output_file.h"
#include "media/pictures.h"
#include "page.h"
#include "program_list.h"
#include "tool_run.h"
#include "vga_mode.h"

namespace tunnel {
namespace {

using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using Bytes = std::vector<std::uint8_t>;

// A palette whose entry i is a grey, red or whatever the test needs; the rest black.
Bytes Palette(std::initializer_list<std::pair<int, std::array<std::uint8_t, 3>>> entries) {
    Bytes palette(kPaletteBytes, 0);
    for (const auto& [index, colour] : entries) {
        for (int c = 0; c < 3; ++c) palette[3 * index + c] = colour[c];
    }
    return palette;
}

double Light(std::uint8_t value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

TEST(DrawAveraged, AFlatPageIsItsColourAtEverySize) {
    // Every 6-bit intensity comes back as its widened value, however the picture's pixels fall on
    // the page's: the mean of equal light is that light.
    Bytes palette(kPaletteBytes);
    for (int i = 0; i < 64; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<std::uint8_t>(i);
    for (int index : {0, 1, 17, 32, 63}) {
        const Bytes page(kPageBytes, static_cast<std::uint8_t>(index));
        for (const auto& [width, height] : {std::pair{1, 1}, {7, 3}, {16, 16}, {240, 200}, {333, 257}}) {
            Bytes rgba(static_cast<std::size_t>(width) * height * 4);
            media::DrawAveraged(page.data(), palette.data(), media::PageArea{}, width, height, rgba.data());
            for (std::size_t p = 0; p < rgba.size(); p += 4) {
                ASSERT_EQ(rgba[p], WidenDacComponent(static_cast<std::uint8_t>(index))) << index << " " << width;
                ASSERT_EQ(rgba[p + 3], 255);
            }
        }
    }
}

TEST(DrawAveraged, EachPagePixelCountsByHowMuchOfAPictureItCovers) {
    // The left half red, the right half blue: two pixels across are one each; three across, the
    // middle one covers as much of each, so its light is half of each's.
    const Bytes palette = Palette({{1, {63, 0, 0}}, {2, {0, 0, 63}}});
    Bytes page(kPageBytes, 2);
    for (int y = 0; y < kPageHeight; ++y) std::fill_n(page.begin() + y * kPageWidth, kPageWidth / 2, 1);
    Bytes two(2 * 4), three(3 * 4);
    media::DrawAveraged(page.data(), palette.data(), media::PageArea{}, 2, 1, two.data());
    EXPECT_EQ(two, (Bytes{255, 0, 0, 255, 0, 0, 255, 255}));
    media::DrawAveraged(page.data(), palette.data(), media::PageArea{}, 3, 1, three.data());
    EXPECT_EQ(Bytes(three.begin(), three.begin() + 4), (Bytes{255, 0, 0, 255}));
    EXPECT_EQ(Bytes(three.begin() + 8, three.end()), (Bytes{0, 0, 255, 255}));
    // Half the light of full red, back in sRGB: 188, not the 128 of a mean of the values.
    EXPECT_NEAR(Light(three[4]), 0.5, 0.003);
    EXPECT_EQ(three[4], three[6]);
    EXPECT_EQ(three[5], 0);

    // Only the area asked for: the right half alone is blue, at any size.
    Bytes right(5 * 4 * 4);
    media::DrawAveraged(page.data(), palette.data(), media::PageArea{160, 0, 160, 200}, 5, 4, right.data());
    for (std::size_t p = 0; p < right.size(); p += 4) EXPECT_EQ(Bytes(right.begin() + p, right.begin() + p + 4), (Bytes{0, 0, 255, 255}));
}

TEST(Icon, ShowsTheMiddleSquareOfTheMonitorsPictureWithRoundedCorners) {
    // Outside the middle 240 columns the page is red; the icon shows none of it.
    const Bytes palette = Palette({{1, {63, 0, 0}}, {2, {0, 63, 0}}});
    Bytes page(kPageBytes, 1);
    for (int y = 0; y < kPageHeight; ++y) std::fill_n(page.begin() + y * kPageWidth + 40, 240, 2);
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const Bytes icon = icon::DrawIcon(page.data(), palette.data(), size);
        ASSERT_EQ(icon.size(), static_cast<std::size_t>(size) * size * 4);
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const std::uint8_t* pixel = &icon[4 * (static_cast<std::size_t>(y) * size + x)];
                ASSERT_EQ(Bytes(pixel, pixel + 3), (Bytes{0, 255, 0})) << size << ": " << x << "," << y;
                // The same coverage in every corner and along every side.
                const std::uint8_t mirrored = icon[4 * (static_cast<std::size_t>(size - 1 - y) * size + (size - 1 - x)) + 3];
                ASSERT_EQ(pixel[3], mirrored) << size << ": " << x << "," << y;
                ASSERT_EQ(pixel[3], icon[4 * (static_cast<std::size_t>(x) * size + y) + 3]);
            }
        }
        EXPECT_LT(icon[3], 128) << "the corner pixel is mostly outside the rounded square";
        EXPECT_EQ(icon[4 * (static_cast<std::size_t>(size / 2) * size) + 3], 255) << "the middle of a side is inside";
        EXPECT_EQ(icon[4 * (static_cast<std::size_t>(size / 2) * size + size / 2) + 3], 255);
    }
}

TEST(Icon, TheToolWritesEachSizeAsAnRgbaPngInTheHicolorLayout) {
    const ScratchFolder scratch;
    const std::filesystem::path folder = scratch / "icons";
    testing_support::ToolSettings tunnelicon;
    tunnelicon.program = TUNNELICON;
    const ToolResult run = RunTool({"twintunnel", "271", folder.string(), "16", "48", "256"}, tunnelicon);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Exactly the icon of frame 271 as tunnelcap records it.
    const ToolResult frame = RunTool({"twintunnel", "--start-frame", "271", "--raw", "-"});
    const ToolResult palette = RunTool({"twintunnel", "--palette", "-"});
    ASSERT_EQ(frame.out.size(), static_cast<std::size_t>(kPageBytes)) << frame.err;
    const Bytes page(frame.out.begin(), frame.out.end());
    const Bytes colours(palette.out.begin(), palette.out.end());
    for (int size : {16, 48, 256}) {
        const std::string side = std::to_string(size);
        const std::filesystem::path path = folder / (side + "x" + side) / "apps" / "twintunnel.png";
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(file.empty()) << path;
        spng_ctx* png = spng_ctx_new(0);
        ASSERT_EQ(spng_set_png_buffer(png, file.data(), file.size()), 0);
        spng_ihdr header{};
        ASSERT_EQ(spng_get_ihdr(png, &header), 0);
        EXPECT_EQ(std::pair(header.width, header.height), std::pair(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size)));
        EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
        EXPECT_EQ(header.bit_depth, 8);
        std::size_t bytes = 0;
        ASSERT_EQ(spng_decoded_image_size(png, SPNG_FMT_PNG, &bytes), 0);
        Bytes pixels(bytes);
        ASSERT_EQ(spng_decode_image(png, pixels.data(), bytes, SPNG_FMT_PNG, 0), 0);
        spng_ctx_free(png);
        EXPECT_EQ(pixels, icon::DrawIcon(page.data(), colours.data(), size)) << size;
    }

    // What it refuses: one line, exit code 2, nothing written.
    const std::filesystem::path none = scratch / "none";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"nosuchtunnel", "1", none.string(), "16"}, {"twintunnel", "0", none.string(), "16"},
          {"twintunnel", "1", none.string(), "0"}, {"twintunnel", "1", none.string(), "4096"},
          {"twintunnel", "1", "/proc/icons", "16"}}) {
        const ToolResult refused = RunTool(arguments, tunnelicon);
        EXPECT_EQ(refused.exitCode, 2) << arguments[0] << " " << arguments[1] << " " << arguments[3];
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_EQ(refused.err.rfind("tunnelicon: ", 0), 0u) << refused.err;
    }
    EXPECT_FALSE(std::filesystem::exists(none));
}

// The web page's app icons are committed (the web build has no native tool to draw them): they must
// be exactly what tunnelicon draws of their frame.
TEST(Icon, TheWebPagesIconsAreTheToolsOfGlowtunnelsFrame1100) {
    const ScratchFolder scratch;
    testing_support::ToolSettings tunnelicon;
    tunnelicon.program = TUNNELICON;
    const ToolResult run = RunTool({"glowtunnel", "1100", scratch.Path(), "192", "512"}, tunnelicon);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    for (const char* side : {"192", "512"}) {
        const std::filesystem::path committed = std::filesystem::path(TUNNEL_WEB_PAGE_DIR) / ("icon-" + std::string(side) + ".png");
        const std::string drawn = read(scratch / (std::string(side) + "x" + side + "/apps/glowtunnel.png"));
        ASSERT_FALSE(drawn.empty()) << side;
        EXPECT_TRUE(read(committed) == drawn)
            << committed << " is not tunnelicon's: draw it again with build/bin/tunnelicon glowtunnel 1100 DIR 192 512";
    }
}


// The Windows programs' icons are committed too (the Windows build is a cross build): each .ico
// must hold, for each of its sizes, exactly the PNG tunnelicon draws of the program's ICON_FRAME,
// as platforms/windows/icons/draw_icons.cmake makes it.
TEST(Icon, TheWindowsIconsAreTheToolsPngsOfEachProgramsIconFrame) {
    auto split = [](const std::string& list) {
        std::vector<std::string> items;
        std::stringstream in(list);
        for (std::string item; std::getline(in, item, ',');) items.push_back(item);
        return items;
    };
    auto read = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto little = [](const std::string& bytes, std::size_t at, int count) {
        std::uint32_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + i));
        return value;
    };
    const std::vector<std::string> sizes = split(TUNNEL_WINDOWS_ICON_SIZES);
    const std::vector<std::string> programs = split(TUNNEL_WINDOWS_ICONS);
    ASSERT_EQ(programs.size(), std::size(kPrograms));
    for (const std::string& entry : programs) {
        const std::string program = entry.substr(0, entry.find(':'));
        const std::string frame = entry.substr(entry.find(':') + 1);
        SCOPED_TRACE(program);
        const ScratchFolder scratch;
        testing_support::ToolSettings tunnelicon;
        tunnelicon.program = TUNNELICON;
        std::vector<std::string> arguments{program, frame, scratch.Path()};
        arguments.insert(arguments.end(), sizes.begin(), sizes.end());
        const ToolResult run = RunTool(arguments, tunnelicon);
        ASSERT_EQ(run.exitCode, 0) << run.err;

        const std::filesystem::path path = std::filesystem::path(TUNNEL_PROGRAMS_DIR) / program / (program + ".ico");
        const std::string ico = read(path);
        const std::string redraw = "draw them again: cmake -DTUNNELICON=build/bin/tunnelicon -P "
                                   "platforms/windows/icons/draw_icons.cmake";
        // The header: reserved 0, type 1 (an icon), one entry a size, in the list's order.
        ASSERT_GE(ico.size(), 6u) << path << ": no icon; " << redraw;
        ASSERT_EQ(little(ico, 0, 2), 0u);
        ASSERT_EQ(little(ico, 2, 2), 1u);
        ASSERT_EQ(little(ico, 4, 2), sizes.size()) << redraw;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            const int side = std::stoi(sizes[i]);
            const std::size_t at = 6 + 16 * i;
            SCOPED_TRACE(side);
            // Width and height (0 for 256), no palette, 32 bits a pixel, then the bytes' size and place.
            EXPECT_EQ(little(ico, at, 1), static_cast<std::uint32_t>(side % 256));
            EXPECT_EQ(little(ico, at + 1, 1), static_cast<std::uint32_t>(side % 256));
            EXPECT_EQ(little(ico, at + 2, 1), 0u);
            EXPECT_EQ(little(ico, at + 6, 2), 32u);
            const std::size_t bytes = little(ico, at + 8, 4);
            const std::size_t offset = little(ico, at + 12, 4);
            ASSERT_LE(offset + bytes, ico.size());
            const std::string drawn = read(scratch / (sizes[i] + "x" + sizes[i] + "/apps/" + program + ".png"));
            ASSERT_FALSE(drawn.empty());
            EXPECT_TRUE(ico.substr(offset, bytes) == drawn) << path << " is not tunnelicon's at " << side << "; " << redraw;
        }
    }
}

}  // namespace
}  // namespace tunnel
