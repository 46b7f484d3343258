// tunnelstills: the page's pictures of the programs to pick from, drawn when the page is built by
// the page's own code (the core and the flat page operations as wasm, run by Node.js) on the
// headless machine: each program's frame as its own main program shows it, ended by a key during
// that frame, as tunnelicon draws the icons.
//
//   node tunnelstills.js OUTPUT PROGRAM FRAME [PROGRAM FRAME]...
//
// OUTPUT is gzip (Node.js's zlib) of the width and the height of a still (16 bits each, low byte
// first), then for each program in the order given its palette (256 times red, green and blue,
// widened to 8 bits as the page shows them) and the still's pixels, row by row, one colour index
// each: pixel (x, y) is the frame's (x * 320 / width, y * 200 / height), rounded down. The page's
// face (page/page.js) paints them.
#include <emscripten/emscripten.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "headless.h"
#include "main_program.h"
#include "page.h"
#include "programs.h"
#include "vga_mode.h"

namespace {

// A still is the frame's pixels at every 2.5th column and row, nearest: a fifth of the bytes, and a
// little more than the buttons show at one device pixel to the CSS pixel.
constexpr int kStillWidth = 128;
constexpr int kStillHeight = 80;
static_assert(tunnel::kPageWidth * kStillHeight == tunnel::kPageHeight * kStillWidth, "a still is the page's shape");

// Writes the bytes to the file, gzipped; false, with the reason on stderr, where it cannot.
EM_JS(int, write_gzipped, (const char* path, const std::uint8_t* bytes, int length), {
  try {
    require('fs').writeFileSync(UTF8ToString(path), require('zlib').gzipSync(HEAPU8.subarray(bytes, bytes + length), {level: 9}));
    return 1;
  } catch (error) {
    console.error('tunnelstills: ' + error.message);
    return 0;
  }
});

int Fail(const std::string& message) {
    std::fprintf(stderr, "tunnelstills: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tunnel;
    if (argc < 4 || argc % 2 != 0) return Fail("usage: tunnelstills OUTPUT PROGRAM FRAME [PROGRAM FRAME]...");
    std::vector<std::uint8_t> stills{kStillWidth & 0xff, kStillWidth >> 8, kStillHeight & 0xff, kStillHeight >> 8};
    for (int a = 2; a < argc; a += 2) {
        const TunnelConfig* config = FindProgram(argv[a]);
        if (!config) return Fail(std::string("unknown program '") + argv[a] + "'");
        const std::string_view text = argv[a + 1];
        long frame = 0;
        const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), frame);
        if (result != std::errc() || end != text.data() + text.size() || frame < 1) {
            return Fail(std::string("no frame '") + argv[a + 1] + "'");
        }

        Platform platform;
        TunnelState state{};
        platform.keysAtFrame.emplace(frame, ' ');
        RunTunnel(*config, platform, state);
        if (platform.framesShown != frame) return Fail(std::string(argv[a]) + " ended before frame " + argv[a + 1]);

        for (const std::uint8_t component : platform.palette) stills.push_back(WidenDacComponent(component));
        for (int y = 0; y < kStillHeight; ++y) {
            const int row = y * kPageHeight / kStillHeight;
            for (int x = 0; x < kStillWidth; ++x) stills.push_back(platform.screen[row * kPageWidth + x * kPageWidth / kStillWidth]);
        }
    }
    return write_gzipped(argv[1], stills.data(), static_cast<int>(stills.size())) ? 0 : 1;
}
