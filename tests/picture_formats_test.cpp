// tunnelcap's pictures of any size and its formats besides Matroska and MP4 (video_test.cpp has
// those): where the page goes in a picture of any size, the shared RGB renderer (nearest where
// pixels repeat, area weighting elsewhere), and .webm, .mov, .apng and .webp decoded again (with
// FFmpeg's libraries, the WebP with libwebp's animation decoder, the pixel aspect with the ffmpeg
// command line's ffprobe): the lossless ones to exactly the frames, the others within the PSNR
// stated, every one on the programs' time line; and which of them go to a pipe.
#include <spng.h>
#include <webp/demux.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "media/picture_renderer.h"
#include "media/pictures.h"
#include "page.h"
#include "tool_run.h"
#include "vga_mode.h"
#include "video_decode.h"

namespace tunnel {
namespace {

using media::PictureBox;
using media::PictureRenderer;
using media::PictureShape;
using media::PixelLayout;
using testing_support::Bytes;
using testing_support::Difference;
using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using testing_support::Video;

constexpr long long kRefreshNumerator = kRefreshRate.numerator, kRefreshDenominator = kRefreshRate.denominator;

TEST(PictureShapes, NamedSizesPlaceThePictureInItsShapeCentredOnEvenOffsets) {
    struct Case {
        int width, height;
        PixelAspect aspect;
        PictureBox box;
        bool mixes;
    };
    const Case cases[] = {
        {1920, 1080, PixelAspect::Monitor, {240, 0, 1440, 1080}, true},   // 4.5 x 5.4
        {3840, 2160, PixelAspect::Monitor, {480, 0, 2880, 2160}, true},   // 9 x 10.8
        {1080, 1920, PixelAspect::Monitor, {0, 554, 1080, 810}, true},    // (1920 - 810) / 2 = 555, made even
        {1080, 1080, PixelAspect::Monitor, {0, 134, 1080, 810}, true},
        {1920, 1080, PixelAspect::Square, {96, 0, 1728, 1080}, true},     // 5.4 x 5.4
        {1600, 1200, PixelAspect::Monitor, {0, 0, 1600, 1200}, false},    // 5 x 6: blocks
        {1920, 1200, PixelAspect::Square, {0, 0, 1920, 1200}, false},     // 6 x 6
        {2000, 1200, PixelAspect::Monitor, {200, 0, 1600, 1200}, false},  // bars beside blocks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const PictureShape shape = PictureShape::Fitted(c.width, c.height, c.aspect);
        EXPECT_EQ(shape.Width(), c.width);
        EXPECT_EQ(shape.Height(), c.height);
        EXPECT_EQ(shape.Box().x, c.box.x);
        EXPECT_EQ(shape.Box().y, c.box.y);
        EXPECT_EQ(shape.Box().w, c.box.w);
        EXPECT_EQ(shape.Box().h, c.box.h);
        EXPECT_EQ(shape.Mixes(), c.mixes);
        EXPECT_EQ(shape.SampleAspect().numerator, shape.SampleAspect().denominator);
    }
    // Filling the picture (cropped to it) and rows of equal height (as the programs' --scale
    // integer: 200k rows, in 4:3 800k/3 columns), at least the page's 320 columns, else as fit.
    struct Scaled {
        int width, height;
        PixelAspect aspect;
        media::Scaling scaling;
        PictureBox box, visible;
        bool mixes;
    };
    const Scaled scaled[] = {
        {1080, 1920, PixelAspect::Monitor, media::Scaling::Fill, {-740, 0, 2560, 1920}, {0, 0, 1080, 1920}, true},
        {1920, 1080, PixelAspect::Monitor, media::Scaling::Fill, {0, -180, 1920, 1440}, {0, 0, 1920, 1080}, true},
        {1080, 1080, PixelAspect::Square, media::Scaling::Fill, {-324, 0, 1728, 1080}, {0, 0, 1080, 1080}, true},
        {1600, 1200, PixelAspect::Monitor, media::Scaling::Fill, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}, false},
        {1920, 1080, PixelAspect::Monitor, media::Scaling::Integer, {292, 40, 1333, 1000}, {292, 40, 1333, 1000}, true},
        {1920, 1080, PixelAspect::Square, media::Scaling::Integer, {160, 40, 1600, 1000}, {160, 40, 1600, 1000}, false},
        {3840, 2160, PixelAspect::Monitor, media::Scaling::Integer, {586, 80, 2667, 2000}, {586, 80, 2667, 2000}, true},
        {1080, 1920, PixelAspect::Monitor, media::Scaling::Integer, {6, 560, 1067, 800}, {6, 560, 1067, 800}, true},
        {320, 240, PixelAspect::Monitor, media::Scaling::Integer, {0, 0, 320, 240}, {0, 0, 320, 240}, true},
        {320, 200, PixelAspect::Square, media::Scaling::Integer, {0, 0, 320, 200}, {0, 0, 320, 200}, false},
    };
    for (const Scaled& c : scaled) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scaling " +
                     std::to_string(static_cast<int>(c.scaling)));
        const PictureShape shape = PictureShape::Fitted(c.width, c.height, c.aspect, c.scaling);
        EXPECT_EQ((std::array<int, 4>{shape.Box().x, shape.Box().y, shape.Box().w, shape.Box().h}),
                  (std::array<int, 4>{c.box.x, c.box.y, c.box.w, c.box.h}));
        EXPECT_EQ((std::array<int, 4>{shape.Visible().x, shape.Visible().y, shape.Visible().w, shape.Visible().h}),
                  (std::array<int, 4>{c.visible.x, c.visible.y, c.visible.w, c.visible.h}));
        EXPECT_EQ(shape.Mixes(), c.mixes);
    }

    const PictureShape page = PictureShape::Page(PixelAspect::Monitor);
    EXPECT_EQ(page.SampleAspect().numerator, 5);
    EXPECT_EQ(page.SampleAspect().denominator, 6);
    EXPECT_EQ(page.WithSquarePixels().Height(), 240);
    EXPECT_EQ(PictureShape::Page(PixelAspect::Square).WithSquarePixels().Height(), 200);
    EXPECT_EQ(media::GifAspectByte({5, 6}), 38);  // (38 + 15) / 64 = 0.828, the nearest to 5/6
    EXPECT_EQ(media::GifAspectByte({1, 1}), 0);
}

// A page of random indices with a palette of random colours (entry 0 black, as in every program).
struct TestPage {
    Bytes page = Bytes(kPageBytes);
    Bytes palette = Bytes(kPaletteBytes);
    explicit TestPage(unsigned seed) {
        std::mt19937 random(seed);
        for (auto& index : page) index = static_cast<std::uint8_t>(random() % 256);
        for (auto& component : palette) component = static_cast<std::uint8_t>(random() % 64);
        palette[0] = palette[1] = palette[2] = 0;
    }
    std::array<double, 3> Colour(int column, int row) const {
        const std::uint8_t index = page[static_cast<std::size_t>(row) * kPageWidth + column];
        std::array<double, 3> colour{};
        for (int c = 0; c < 3; ++c) colour[c] = WidenDacComponent(palette[3 * index + c]);
        return colour;
    }
};

// Area weighting, straight from its definition in floating point: picture pixel i of a box `size`
// wide covers [i, i + 1) x pageSize / size of the page, within one page pixel or across the edge
// of two, each weighing what it covers.
struct Tap {
    int first, second;
    double weight;  // of the second
};
Tap Reference(int i, int size, int pageSize) {
    const double start = static_cast<double>(i) * pageSize / size, end = static_cast<double>(i + 1) * pageSize / size;
    const int cell = static_cast<int>(std::floor(start));
    if (end <= cell + 1) return {cell, cell, 0};
    return {cell, cell + 1, (end - (cell + 1)) / (end - start)};
}

Bytes Render(const PictureShape& shape, const TestPage& test, PixelLayout layout) {
    PictureRenderer renderer(shape, layout);
    const int bytes = renderer.BytesPerPixel();
    Bytes picture(shape.Size() * static_cast<std::size_t>(bytes), 0xAB);
    renderer.Draw(test.page.data(), test.palette.data(), picture.data(), static_cast<std::ptrdiff_t>(shape.Width()) * bytes);
    return picture;
}

// Every pixel of the box is the reference's within rounding, and a pixel that lies within one
// page pixel (on either side of an edge) exactly that pixel's colour; outside the box, palette
// entry 0; a box larger than the picture cropped to it. A pixel that mixes two page pixels is one
// at their edge, and every page pixel but the edges' shows whole in as many columns (rows) as its
// neighbours, give or take the one that mixes.
TEST(PictureRenderer, AreaWeightingIsTheReferenceAndMixesOnlyAcrossEdges) {
    const TestPage test(7);
    struct Case {
        int width, height;
        PixelAspect aspect;
        media::Scaling scaling;
    };
    for (const Case c : {Case{1920, 1080, PixelAspect::Monitor, media::Scaling::Fit},
                         Case{1080, 1920, PixelAspect::Monitor, media::Scaling::Fit},
                         Case{1920, 1080, PixelAspect::Square, media::Scaling::Fit},
                         Case{3840, 2160, PixelAspect::Monitor, media::Scaling::Fit},
                         Case{333, 250, PixelAspect::Monitor, media::Scaling::Fit},
                         Case{1600, 1200, PixelAspect::Monitor, media::Scaling::Fit},
                         Case{1080, 1920, PixelAspect::Monitor, media::Scaling::Fill},
                         Case{1080, 1080, PixelAspect::Square, media::Scaling::Fill},
                         Case{1920, 1080, PixelAspect::Monitor, media::Scaling::Integer}}) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " scaling " +
                     std::to_string(static_cast<int>(c.scaling)));
        const PictureShape shape = PictureShape::Fitted(c.width, c.height, c.aspect, c.scaling);
        const Bytes rgb = Render(shape, test, PixelLayout::Rgb);
        const Bytes bgra = Render(shape, test, PixelLayout::Bgra);
        const PictureBox box = shape.Box();
        std::vector<Tap> columns, rows;
        for (int x = 0; x < box.w; ++x) columns.push_back(Reference(x, box.w, kPageWidth));
        for (int y = 0; y < box.h; ++y) rows.push_back(Reference(y, box.h, kPageHeight));
        // The weights are kept in 256ths: within half of one on each axis, each colour within half a
        // level for each axis and the rounding.
        constexpr double kWithin = 1.5;
        for (int y = 0; y < shape.Height(); ++y) {
            for (int x = 0; x < shape.Width(); ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * shape.Width() + x;
                std::array<double, 3> expected{};
                bool exact = true;  // outside the box, or within one page pixel
                if (x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h) {
                    const Tap& cx = columns[static_cast<std::size_t>(x - box.x)];
                    const Tap& cy = rows[static_cast<std::size_t>(y - box.y)];
                    exact = cx.weight == 0 && cy.weight == 0;
                    for (int k = 0; k < 3; ++k) {
                        const auto at2 = [&](int column, int row) { return test.Colour(column, row)[k]; };
                        const double top = at2(cx.first, cy.first) * (1 - cx.weight) + at2(cx.second, cy.first) * cx.weight;
                        const double bottom =
                            at2(cx.first, cy.second) * (1 - cx.weight) + at2(cx.second, cy.second) * cx.weight;
                        expected[k] = top * (1 - cy.weight) + bottom * cy.weight;
                    }
                }
                for (int k = 0; k < 3; ++k) {
                    const int got = rgb[3 * at + k];
                    if (exact) {
                        ASSERT_EQ(got, expected[k]) << "pixel " << x << ", " << y << " lies in one page pixel";
                    } else {
                        ASSERT_LE(std::abs(got - expected[k]), kWithin) << "pixel " << x << ", " << y << " component " << k;
                    }
                    ASSERT_EQ(bgra[4 * at + 2 - k], got) << "BGRA and RGB differ at " << x << ", " << y;
                }
                ASSERT_EQ(bgra[4 * at + 3], 255);
            }
        }
        // Pixels that mix: a column mixes only at an edge between page columns, and each page
        // column shows whole in floor or ceil of the box's width over 320 columns, less the mixed.
        std::vector<int> whole(kPageWidth, 0);
        for (const Tap& tap : columns) {
            if (tap.weight == 0) ++whole[static_cast<std::size_t>(tap.first)];
            else EXPECT_EQ(tap.second, tap.first + 1);
        }
        const double across = static_cast<double>(box.w) / kPageWidth;
        for (int column = 1; column + 1 < kPageWidth; ++column) {
            EXPECT_GE(whole[static_cast<std::size_t>(column)], static_cast<int>(std::floor(across)) - 1) << column;
            EXPECT_LE(whole[static_cast<std::size_t>(column)], static_cast<int>(std::ceil(across))) << column;
        }
    }
}

// At 1080p in 4:3 (4.5 columns a page column): two colours side by side, page columns 177 and 178,
// then a third. Picture column 1040 (box column 800, [177.78, 178.00) of the page) lies wholly in
// 177 and 1041 wholly in 178: each is its colour exactly; 1045 covers the edge of 178 and 179 half
// and half, and mixes them so.
TEST(PictureRenderer, PixelsOnEitherSideOfAnEdgeAreTheirPagePixelsColours) {
    TestPage test(3);
    const auto paint = [&](int column, int index) {
        for (int row = 0; row < kPageHeight; ++row) test.page[static_cast<std::size_t>(row) * kPageWidth + column] = static_cast<std::uint8_t>(index);
    };
    paint(177, 1);
    paint(178, 2);
    paint(179, 3);
    const std::uint8_t colours[4][3] = {{0, 0, 0}, {62, 46, 62}, {10, 20, 30}, {40, 0, 60}};
    for (int i = 1; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) test.palette[static_cast<std::size_t>(3 * i + k)] = colours[i][k];
    }
    const PictureShape shape = PictureShape::Fitted(1920, 1080, PixelAspect::Monitor);
    const Bytes rgb = Render(shape, test, PixelLayout::Rgb);
    const auto pixel = [&](int x, int y) {
        const std::size_t at = 3 * (static_cast<std::size_t>(y) * shape.Width() + x);
        return std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
    };
    const auto widened = [&](int index) {
        return std::array<int, 3>{WidenDacComponent(colours[index][0]), WidenDacComponent(colours[index][1]),
                                  WidenDacComponent(colours[index][2])};
    };
    for (int y : {0, 1, 539, 1079}) {
        SCOPED_TRACE("row " + std::to_string(y));
        EXPECT_EQ(pixel(1040, y), widened(1));  // 251, 186, 251
        EXPECT_EQ(pixel(1041, y), widened(2));
        EXPECT_EQ(pixel(1044, y), widened(2));
        const std::array<int, 3> b = widened(2), c = widened(3);
        EXPECT_EQ(pixel(1045, y), (std::array<int, 3>{(b[0] + c[0] + 1) / 2, (b[1] + c[1] + 1) / 2, (b[2] + c[2] + 1) / 2}));
        EXPECT_EQ(pixel(1046, y), widened(3));
    }
    EXPECT_EQ(widened(1), (std::array<int, 3>{251, 186, 251}));
}

// Where the box is the page or a whole multiple of it, and for --scale, the renderer repeats
// pixels: each is exactly its page pixel's colour, no other colour appears.
TEST(PictureRenderer, WholeMultiplesAndScalesAreExactBlocks) {
    const TestPage test(11);
    for (const PictureShape& shape :
         {PictureShape::Page(PixelAspect::Monitor), PictureShape::Scaled(3, PixelAspect::Monitor),
          PictureShape::Scaled(2, PixelAspect::Square), PictureShape::Fitted(1600, 1200, PixelAspect::Monitor),
          PictureShape::Fitted(2000, 1200, PixelAspect::Monitor)}) {
        SCOPED_TRACE(shape.SizeText());
        const Bytes rgb = Render(shape, test, PixelLayout::Rgb);
        const PictureBox box = shape.Box();
        // The page pixel each pixel shows: a block of a x b pixels, or rows 1.2 x scale tall.
        const int across = box.w / kPageWidth;
        const bool monitorRows = shape.GetKind() == PictureShape::Kind::Scaled && shape.Aspect() == PixelAspect::Monitor;
        for (int y = 0; y < shape.Height(); ++y) {
            for (int x = 0; x < shape.Width(); ++x) {
                const bool inBox = x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
                const int column = (x - box.x) / across;
                const int row = monitorRows ? static_cast<int>(std::floor((y + 0.5) / (1.2 * shape.Scale())))
                                            : (y - box.y) / (box.h / kPageHeight);
                const std::array<double, 3> colour = inBox ? test.Colour(column, row) : std::array<double, 3>{0, 0, 0};
                const std::size_t at = static_cast<std::size_t>(y) * shape.Width() + x;
                for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb[3 * at + k], colour[k]) << x << ", " << y;
            }
        }
        // And the indexed drawing shows the same page pixel at every pixel.
        Bytes indices(shape.Size());
        shape.Draw(test.page.data(), indices.data());
        for (std::size_t at = 0; at < shape.Size(); ++at) {
            const std::uint8_t index = indices[at];
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(rgb[3 * at + k], WidenDacComponent(test.palette[3 * index + k])) << at;
            }
        }
    }
}

// Decodes a truecolour or indexed PNG to RGB.
Bytes DecodePngRgb(const std::string& path, int& width, int& height) {
    const std::string file = ReadFile(path);
    spng_ctx* png = spng_ctx_new(0);
    spng_set_png_buffer(png, file.data(), file.size());
    spng_ihdr header{};
    spng_get_ihdr(png, &header);
    std::size_t size = 0;
    spng_decoded_image_size(png, SPNG_FMT_RGB8, &size);
    Bytes rgb(size);
    EXPECT_EQ(spng_decode_image(png, rgb.data(), size, SPNG_FMT_RGB8, 0), 0) << path;
    spng_ctx_free(png);
    width = static_cast<int>(header.width);
    height = static_cast<int>(header.height);
    return rgb;
}

double Psnr(const Bytes& a, const Bytes& b) {
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * static_cast<double>(a[i] - b[i]);
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

// The frame (from 0) that picture k of a rate shows: the one on the display at its slot's middle.
long FrameAt(long k, long long numerator, long long denominator, long frames) {
    const long long middle =
        (2 * k + 1) * denominator * kRefreshNumerator / (2 * numerator * kRefreshDenominator);
    return static_cast<long>(std::min<long long>(middle, frames - 1));
}

struct Recorded {
    std::string raw, palette;
    const std::uint8_t* Page(long i) const {
        return reinterpret_cast<const std::uint8_t*>(raw.data()) + static_cast<std::size_t>(i) * kPageBytes;
    }
    const std::uint8_t* Palette() const { return reinterpret_cast<const std::uint8_t*>(palette.data()); }
};

Recorded Record(const ScratchFolder& folder, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"--raw", "frames.raw", "--palette", "palette.bin"});
    const ToolResult result = RunTool(arguments, {folder.Path()});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return {ReadFile(folder / "frames.raw"), ReadFile(folder / "palette.bin")};
}

// A real frame as tunnelcap writes it, a truecolour PNG at 1080p and filling the phone's frame:
// every pixel that lies within one page pixel is exactly that page pixel's colour. Glowtunnel's
// frame 1 at 1080p, pixel (1040, 0), is page pixel (177, 0): 251, 186, 251.
TEST(PictureFormats, AFramesPixelsWithinOnePagePixelAreItsColour) {
    for (const std::vector<std::string>& shape :
         {std::vector<std::string>{"--size", "1080p"}, {"--size", "phone", "--scale", "fill"}}) {
        SCOPED_TRACE(testing::PrintToString(shape));
        ScratchFolder folder;
        std::vector<std::string> arguments = {"glowtunnel", "--png", "still.png"};
        arguments.insert(arguments.end(), shape.begin(), shape.end());
        const Recorded run = Record(folder, arguments);
        int width = 0, height = 0;
        const Bytes rgb = DecodePngRgb(folder / "still.png", width, height);
        const PictureShape placed = shape[1] == "1080p" ? PictureShape::Fitted(1920, 1080, PixelAspect::Monitor)
                                                        : PictureShape::Fitted(1080, 1920, PixelAspect::Monitor,
                                                                               media::Scaling::Fill);
        ASSERT_EQ(width, placed.Width());
        ASSERT_EQ(height, placed.Height());
        const PictureBox box = placed.Box();
        long exact = 0;
        for (int y = 0; y < height; ++y) {
            const Tap row = Reference(y - box.y, box.h, kPageHeight);
            for (int x = 0; x < width; ++x) {
                const Tap column = Reference(x - box.x, box.w, kPageWidth);
                if (x < box.x || x >= box.x + box.w || y < box.y || y >= box.y + box.h || row.weight > 0 ||
                    column.weight > 0) {
                    continue;
                }
                const std::uint8_t index = run.Page(0)[static_cast<std::size_t>(row.first) * kPageWidth + column.first];
                const std::size_t at = 3 * (static_cast<std::size_t>(y) * width + x);
                for (int k = 0; k < 3; ++k) {
                    ASSERT_EQ(rgb[at + k], WidenDacComponent(run.Palette()[3 * index + k])) << x << ", " << y;
                }
                ++exact;
            }
        }
        EXPECT_GT(exact, static_cast<long>(width) * height / 2);
        if (shape[1] == "1080p") {
            const std::size_t at = 3 * 1040;
            EXPECT_EQ((std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]}), (std::array<int, 3>{251, 186, 251}));
        }
    }
}

// The lossless kinds decode to exactly the frames, each at its place on the time line; the page's
// own size in 4:3 becomes 320x240 in them, which keep no pixel aspect.
TEST(PictureFormats, LosslessWebmAndApngDecodeToExactlyTheFramesOnTheTimeLine) {
    constexpr long kFrames = 150;
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* codec;
        long long rateNumerator, rateDenominator;
        int width, height, scale;
        bool aspect;
    };
    const Case cases[] = {
        {"v.webm", {"--quality", "lossless", "--video", "v.webm"}, "vp9", kRefreshNumerator, kRefreshDenominator, 320,
         200, 1, false},
        {"v.webm", {"--quality", "lossless", "--rate", "50", "--size", "2x", "--video", "v.webm"}, "vp9", 50, 1, 640,
         480, 2, true},
        {"a.apng", {"--animation", "a.apng"}, "apng", 50, 1, 320, 240, 1, true},
        {"a.apng", {"--rate", "33", "--aspect", "square", "--size", "2x", "--animation", "a.apng"}, "apng", 100, 3, 640, 400,
         2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.options));
        ScratchFolder folder;
        std::vector<std::string> arguments = {"bandtunnel", "--frames", std::to_string(kFrames)};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const Recorded run = Record(folder, arguments);
        const Video video = testing_support::Decode(folder / c.name, true);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.codec, c.codec);
        ASSERT_EQ(video.width, c.width);
        ASSERT_EQ(video.height, c.height);
        const long pictures = static_cast<long>(video.pictures.size());
        const double running = kFrames * static_cast<double>(kRefreshDenominator) / kRefreshNumerator;
        const double slot = static_cast<double>(c.rateDenominator) / c.rateNumerator;
        EXPECT_LE(std::abs(pictures * slot - running), slot / 2) << pictures;
        for (long k = 0; k < pictures; ++k) {
            const long frame = FrameAt(k, c.rateNumerator, c.rateDenominator, kFrames);
            ASSERT_EQ(Difference(video.pictures[k], run.Page(frame), run.Palette(), c.scale, c.aspect, video.width,
                                 video.height),
                      "")
                << "picture " << k << " should be frame " << frame;
            // Picture k starts at k slots: to the millisecond in WebM, exactly in the animated PNG.
            const long double stamp = static_cast<long double>(video.times[k]) * video.timeBase.num / video.timeBase.den;
            ASSERT_NEAR(static_cast<double>(stamp), k * slot, 0.0005 + 1e-9) << "picture " << k;
        }
    }
}

// The animated WebP, read with libwebp's own animation decoder: exactly the frames, 320x240 for the
// page's own size in 4:3, each picture lasting its slot in milliseconds, looping forever.
TEST(PictureFormats, WebpDecodesToExactlyTheFramesOnTheTimeLine) {
    constexpr long kFrames = 120;
    for (const auto& [rate, delay] : std::vector<std::pair<std::string, int>>{{"50", 2}, {"25", 4}}) {
        SCOPED_TRACE("--rate " + rate);
        ScratchFolder folder;
        const Recorded run = Record(folder, {"twintunnel", "--frames", std::to_string(kFrames), "--rate", rate, "--animation", "a.webp"});
        const std::string file = ReadFile(folder / "a.webp");
        WebPData data{reinterpret_cast<const std::uint8_t*>(file.data()), file.size()};
        WebPAnimDecoderOptions options;
        ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
        options.color_mode = MODE_RGBA;
        WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
        ASSERT_NE(decoder, nullptr);
        WebPAnimInfo info{};
        ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
        EXPECT_EQ(info.canvas_width, 320u);
        EXPECT_EQ(info.canvas_height, 240u);
        EXPECT_EQ(info.loop_count, 0u) << "loops forever";
        long k = 0;
        while (WebPAnimDecoderHasMoreFrames(decoder)) {
            std::uint8_t* pixels = nullptr;
            int end = 0;  // when the picture ends, in milliseconds
            ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &pixels, &end));
            EXPECT_EQ(end, (k + 1) * delay * 10) << "picture " << k;
            Bytes rgb;
            for (std::size_t i = 0; i < 320u * 240; ++i) {
                rgb.insert(rgb.end(), {pixels[4 * i], pixels[4 * i + 1], pixels[4 * i + 2]});
                ASSERT_EQ(pixels[4 * i + 3], 255);
            }
            const long frame = FrameAt(k, 100, delay, kFrames);
            ASSERT_EQ(Difference(rgb, run.Page(frame), run.Palette(), 1, true, 320, 240), "") << "picture " << k;
            ++k;
        }
        WebPAnimDecoderDelete(decoder);
        const double running = kFrames * static_cast<double>(kRefreshDenominator) / kRefreshNumerator;
        EXPECT_LE(std::abs(k * delay / 100.0 - running), delay / 200.0) << k << " pictures";
    }
}

// The lossy kinds at 1080p and 4K: each picture within the stated PSNR of the truecolour PNG of
// the same frame (the shared renderer's picture), on the time line, with the colour layout stated.
TEST(PictureFormats, LossyKindsAreCloseToThePicturesAtTheirSize) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* codec;
        const char* pixelFormat;
        double psnr;  // dB, the least over the frames
    };
    const Case cases[] = {
        {"v.mp4", {"--size", "1080p"}, "h264", "yuv420p", 44},
        {"v.webm", {"--size", "1080p"}, "vp9", "yuv420p", 40},
        {"v.webm", {"--size", "1x"}, "vp9", "yuv444p", 40},
        {"v.mov", {"--size", "1080p"}, "prores", "yuv444p12le", 60},
    };
    constexpr long kFrom = 300, kFrames = 329;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + testing::PrintToString(c.options));
        ScratchFolder folder;
        std::vector<std::string> arguments = {"glowtunnel", "--start-frame", std::to_string(kFrom), "--frames",
                                              std::to_string(kFrames - kFrom + 1), "--png", "f%d.png", "--video", c.name};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult result = RunTool(arguments, {folder.Path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const Video video = testing_support::Decode(folder / c.name, true);
        ASSERT_EQ(video.error, "");
        EXPECT_EQ(video.codec, c.codec);
        EXPECT_EQ(video.pixelFormat, c.pixelFormat);
        ASSERT_EQ(static_cast<long>(video.pictures.size()), kFrames - kFrom + 1);
        double least = 99;
        for (long k = 0; k < kFrames - kFrom + 1; ++k) {
            int width = 0, height = 0;
            const Bytes png = DecodePngRgb(folder / ("f" + std::to_string(kFrom + k) + ".png"), width, height);
            ASSERT_EQ(width, video.width);
            ASSERT_EQ(height, video.height);
            least = std::min(least, Psnr(video.pictures[k], png));
            const long double stamp = static_cast<long double>(video.times[k]) * video.timeBase.num / video.timeBase.den;
            ASSERT_NEAR(static_cast<double>(stamp), k * static_cast<double>(kRefreshDenominator) / kRefreshNumerator,
                        0.0005 + 1e-9);
        }
        RecordProperty(std::string("psnr_") + c.name + "_" + c.options[1], std::to_string(least));
        EXPECT_GT(least, c.psnr) << "dB";
    }
}

std::string Probe(const std::string& path) {
    const std::string command = "ffprobe -v error -select_streams v:0 -show_entries "
                                "stream=width,height,sample_aspect_ratio,display_aspect_ratio -of compact=p=0:nk=0 '" +
                                path + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

// At the page's own size a video keeps every pixel and says that they are 5/6 as wide as tall, so
// that players show it 4:3 (ffprobe: SAR 5:6, DAR 4:3); with square pixels, or enlarged, SAR 1:1.
TEST(PictureFormats, AVideoAtThePagesSizeIsShown43) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        const char* probed;
    };
    const Case cases[] = {
        {"v.mkv", {}, "width=320|height=200|sample_aspect_ratio=5:6|display_aspect_ratio=4:3"},
        {"v.mp4", {}, "width=320|height=200|sample_aspect_ratio=5:6|display_aspect_ratio=4:3"},
        // WebM keeps the display size in whole pixels: 267 x 200, within 0.13 % of 4:3.
        {"v.webm", {}, "width=320|height=200|sample_aspect_ratio=267:320|display_aspect_ratio=267:200"},
        {"v.mov", {}, "width=320|height=200|sample_aspect_ratio=5:6|display_aspect_ratio=4:3"},
        {"v.mkv", {"--aspect", "square"}, "width=320|height=200|sample_aspect_ratio=1:1|display_aspect_ratio=8:5"},
        {"v.mp4", {"--size", "2x"}, "width=640|height=480|sample_aspect_ratio=1:1|display_aspect_ratio=4:3"},
        {"v.mp4", {"--size", "phone"}, "width=1080|height=1920|sample_aspect_ratio=1:1|display_aspect_ratio=9:16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + testing::PrintToString(c.options));
        ScratchFolder folder;
        std::vector<std::string> arguments = {"checkertunnel", "--frames", "20", "--video", c.name};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult result = RunTool(arguments, {folder.Path()});
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(Probe(folder / c.name), c.probed);
    }
}

// To a pipe: WebM and WebP go as they are; QuickTime and the animated PNG, which need going back to
// their start, say why they cannot in one line. (A full disk and an interrupt, for every kind:
// tunnelcap_outputs_test.cpp.)
TEST(PictureFormats, WebmAndWebpGoToAPipeMovAndApngRefuseIt) {
    for (const auto& [option, ending, works] : std::vector<std::tuple<std::string, std::string, bool>>{
             {"--video", ".webm", true}, {"--animation", ".webp", true}, {"--video", ".mov", false}, {"--animation", ".apng", false}}) {
        SCOPED_TRACE(ending);
        ScratchFolder folder;
        std::filesystem::create_symlink("/dev/stdout", folder / ("out" + ending));
        const ToolResult result = RunTool({"glowtunnel", "--frames", "20", option, "out" + ending}, {folder.Path()});
        if (works) {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_GT(result.out.size(), 1000u);
        } else {
            EXPECT_EQ(result.exitCode, 2);
            EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        }
        EXPECT_EQ(folder.List(), std::vector<std::string>{"out" + ending});
    }
}

}  // namespace
}  // namespace tunnel
