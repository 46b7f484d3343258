// tunnelscreenshot: a program's screenshot for software centres, at build time, from a frame of the
// program: the window's picture of it, in the monitor's 4:3 shape, as tunnelcap draws a picture of
// that size (media/picture_renderer.h).
//   tunnelscreenshot PROGRAM FRAME WIDTHxHEIGHT FILE.png
#include <charconv>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "media/output_file.h"
#include "media/picture_renderer.h"
#include "media/pictures.h"
#include "process/exit_codes.h"
#include "process/temporary_name.h"
#include "programs.h"

namespace {

constexpr long kLargestSide = 4096;

int Fail(const std::string& message) {
    std::fprintf(stderr, "tunnelscreenshot: %s\n", message.c_str());
    return tunnel::kExitUsage;
}

bool ParseNumber(std::string_view text, long low, long high, long& value) {
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    return result == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tunnel;
    if (argc != 5) return Fail("usage: tunnelscreenshot PROGRAM FRAME WIDTHxHEIGHT FILE.png");
    const TunnelConfig* config = FindProgram(argv[1]);
    if (!config) return Fail(std::string("unknown program '") + argv[1] + "'");
    long frame = 0;
    if (!ParseNumber(argv[2], 1, 1'000'000, frame)) return Fail(std::string("no frame '") + argv[2] + "'");
    const std::string_view size = argv[3];
    const std::size_t by = size.find('x');
    long width = 0;
    long height = 0;
    if (by == std::string_view::npos || !ParseNumber(size.substr(0, by), 1, kLargestSide, width) ||
        !ParseNumber(size.substr(by + 1), 1, kLargestSide, height)) {
        return Fail("no size '" + std::string(size) + "'");
    }

    // The program's own main program, ended as a key ends it, during the frame.
    auto platform = std::make_unique<Platform>();
    auto state = std::make_unique<TunnelState>();
    platform->keysAtFrame.emplace(frame, ' ');
    RunTunnel(*config, *platform, *state);
    if (platform->framesShown != frame) return Fail("the program ended before frame " + std::to_string(frame));

    const media::PictureShape shape =
        media::PictureShape::Fitted(static_cast<int>(width), static_cast<int>(height), PixelAspect::Monitor);
    media::PictureRenderer renderer(shape, media::PixelLayout::Rgb);
    const std::ptrdiff_t pitch = static_cast<std::ptrdiff_t>(renderer.Width()) * renderer.BytesPerPixel();
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(renderer.Height()));
    renderer.Draw(platform->screen.data(), platform->palette.data(), picture.data(), pitch);
    media::OutputFile file;
    std::string error;
    if (!file.Open(argv[4], RunToken("tunnelscreenshot")) ||
        !media::WritePng(file, picture.data(), renderer.Width(), renderer.Height(), nullptr, error) || !file.Commit()) {
        return Fail(file.Failed() ? file.Error() : error);
    }
    return kExitDone;
}
