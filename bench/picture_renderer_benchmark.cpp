// The shared RGB renderer (media/picture_renderer.h) drawing a real frame at the sizes people post:
// the page's own, 1080p and 4K (area weighting), the phone's frame filled (cropped), 1080p in rows
// of equal height, 1600x1200 (a whole multiple) and --size 8x.
#include <benchmark/benchmark.h>

#include <vector>

#include "headless.h"
#include "main_program.h"
#include "media/picture_renderer.h"
#include "media/pictures.h"
#include "page.h"
#include "programs.h"

namespace {

using tunnel::media::PictureRenderer;
using tunnel::media::PictureShape;
using tunnel::PixelAspect;
using tunnel::media::PixelLayout;

struct Frame {
    std::vector<std::uint8_t> page, palette;
};

const Frame& GlowFrame() {
    static const Frame frame = [] {
        Frame f;
        tunnel::Platform platform;
        platform.keysAtFrame.emplace(520, ' ');
        platform.onFrameShown = [&](tunnel::Platform& p) {
            f.page.assign(p.screen.begin(), p.screen.end());
            f.palette.assign(p.palette.begin(), p.palette.end());
        };
        tunnel::TunnelState state;
        tunnel::RunTunnel(*tunnel::FindProgram("glowtunnel"), platform, state);
        return f;
    }();
    return frame;
}

void Draw(benchmark::State& state, const PictureShape& shape, PixelLayout layout) {
    const Frame& frame = GlowFrame();
    PictureRenderer renderer(shape, layout);
    const int bytes = renderer.BytesPerPixel();
    std::vector<std::uint8_t> picture(shape.Size() * static_cast<std::size_t>(bytes));
    for (auto _ : state) {
        renderer.Draw(frame.page.data(), frame.palette.data(), picture.data(),
                      static_cast<std::ptrdiff_t>(shape.Width()) * bytes);
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<long long>(state.iterations()) * static_cast<long long>(picture.size()));
}

BENCHMARK_CAPTURE(Draw, page, PictureShape::Page(PixelAspect::Monitor), PixelLayout::Bgra);
BENCHMARK_CAPTURE(Draw, size_1080p, PictureShape::Fitted(1920, 1080, PixelAspect::Monitor), PixelLayout::Bgra);
BENCHMARK_CAPTURE(Draw, size_4k, PictureShape::Fitted(3840, 2160, PixelAspect::Monitor), PixelLayout::Bgra);
BENCHMARK_CAPTURE(Draw, size_4k_rgb, PictureShape::Fitted(3840, 2160, PixelAspect::Monitor), PixelLayout::Rgb);
BENCHMARK_CAPTURE(Draw, size_phone_fill, PictureShape::Fitted(1080, 1920, PixelAspect::Monitor, tunnel::media::Scaling::Fill),
                  PixelLayout::Bgra);
BENCHMARK_CAPTURE(Draw, size_1080p_integer,
                  PictureShape::Fitted(1920, 1080, PixelAspect::Monitor, tunnel::media::Scaling::Integer), PixelLayout::Bgra);
BENCHMARK_CAPTURE(Draw, size_1600x1200, PictureShape::Fitted(1600, 1200, PixelAspect::Monitor), PixelLayout::Bgra);
BENCHMARK_CAPTURE(Draw, scale_8, PictureShape::Scaled(8, PixelAspect::Monitor), PixelLayout::Bgra);

}  // namespace

BENCHMARK_MAIN();
