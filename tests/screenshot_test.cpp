// The programs' screenshots for software centres (tools/tunnelscreenshot), read back with libspng.
#include <gtest/gtest.h>
#include <spng.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "page.h"
#include "tool_run.h"
#include "vga_mode.h"

namespace tunnel {
namespace {

using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using Bytes = std::vector<std::uint8_t>;

testing_support::ToolSettings Screenshotter() {
    testing_support::ToolSettings settings;
    settings.program = TUNNELSCREENSHOT;
    return settings;
}

TEST(Screenshot, IsTheFrameInTheMonitorsShapeEachPagePixelABlockOfItsColour) {
    const ScratchFolder scratch;
    const std::string path = scratch / "twintunnel.png";
    const ToolResult run = RunTool({"twintunnel", "271", "1600x1200", path}, Screenshotter());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // Frame 271 as tunnelcap records it.
    const ToolResult frame = RunTool({"twintunnel", "--start-frame", "271", "--raw", "-"});
    const ToolResult palette = RunTool({"twintunnel", "--palette", "-"});
    ASSERT_EQ(frame.out.size(), static_cast<std::size_t>(kPageBytes)) << frame.err;
    ASSERT_EQ(palette.out.size(), static_cast<std::size_t>(kPaletteBytes)) << palette.err;

    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    spng_ctx* png = spng_ctx_new(0);
    ASSERT_EQ(spng_set_png_buffer(png, file.data(), file.size()), 0);
    spng_ihdr header{};
    ASSERT_EQ(spng_get_ihdr(png, &header), 0);
    EXPECT_EQ(std::pair(header.width, header.height), std::pair(1600u, 1200u));
    EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_TRUECOLOR);
    EXPECT_EQ(header.bit_depth, 8);
    std::size_t bytes = 0;
    ASSERT_EQ(spng_decoded_image_size(png, SPNG_FMT_RGB8, &bytes), 0);
    Bytes pixels(bytes);
    ASSERT_EQ(spng_decode_image(png, pixels.data(), bytes, SPNG_FMT_RGB8, 0), 0);
    spng_ctx_free(png);

    // 1600x1200 is 5 x 6 times the page: every picture pixel is its page pixel's colour, nothing
    // mixed.
    int wrong = 0;
    for (int y = 0; y < 1200; ++y) {
        for (int x = 0; x < 1600; ++x) {
            const int index = static_cast<unsigned char>(frame.out[static_cast<std::size_t>(y / 6 * kPageWidth + x / 5)]);
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t expected = WidenDacComponent(static_cast<std::uint8_t>(palette.out[3 * index + c]));
                if (pixels[3 * (static_cast<std::size_t>(y) * 1600 + x) + c] != expected) ++wrong;
            }
        }
    }
    EXPECT_EQ(wrong, 0);

    // What it refuses: one line, exit code 2, nothing written.
    const std::string none = scratch / "none.png";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"nosuchtunnel", "1", "640x480", none}, {"twintunnel", "0", "640x480", none},
          {"twintunnel", "1", "640", none}, {"twintunnel", "1", "0x480", none}, {"twintunnel", "1", "8192x480", none},
          {"twintunnel", "1", "640x480", "/proc/none.png"}}) {
        const ToolResult refused = RunTool(arguments, Screenshotter());
        EXPECT_EQ(refused.exitCode, 2) << arguments[1] << " " << arguments[2] << " " << arguments[3];
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_EQ(refused.err.rfind("tunnelscreenshot: ", 0), 0u) << refused.err;
    }
    EXPECT_FALSE(std::filesystem::exists(none));
}

}  // namespace
}  // namespace tunnel
