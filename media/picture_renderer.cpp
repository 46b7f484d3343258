#include "picture_renderer.h"

#include <cstring>

#include "page.h"

namespace tunnel::media {

std::vector<PictureRenderer::Step> PictureRenderer::Steps(int size, int pageSize, int from, int count, bool mix) {
    std::vector<Step> steps(static_cast<std::size_t>(count));
    // Weighing needs a box at least as large as the page, where a picture pixel covers one page
    // pixel or parts of two.
    mix = mix && size >= pageSize;
    for (int n = 0; n < count; ++n) {
        const long long i = from + n;
        Step& step = steps[static_cast<std::size_t>(n)];
        if (!mix) {
            // The page pixel under the middle of picture pixel i.
            const auto first = static_cast<std::uint16_t>((2 * i + 1) * pageSize / (2LL * size));
            step = {first, first, 0};
            continue;
        }
        // Picture pixel i covers [i, i + 1) x pageSize / size of the page: from within page pixel
        // c, and past its end by `over` / size of a page pixel, which is the part of the next.
        const long long c = i * pageSize / size;
        const long long over = (i + 1) * pageSize - (c + 1) * size;
        const long long weight = over <= 0 ? 0 : (over * 512 + pageSize) / (2LL * pageSize);
        const auto first = static_cast<std::uint16_t>(c);
        if (weight == 0) {
            step = {first, first, 0};
        } else if (weight >= 256) {
            step = {static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(c + 1), 0};
        } else {
            step = {first, static_cast<std::uint16_t>(c + 1), static_cast<std::uint16_t>(weight)};
        }
    }
    return steps;
}

PictureRenderer::PictureRenderer(const PictureShape& shape, PixelLayout layout)
    : layout_(layout), width_(shape.Width()), height_(shape.Height()), visible_(shape.Visible()) {
    const PictureBox& box = shape.Box();
    columns_ = Steps(box.w, kPageWidth, visible_.x - box.x, visible_.w, shape.Mixes());
    rows_ = Steps(box.h, kPageHeight, visible_.y - box.y, visible_.h, shape.Mixes());
    const std::size_t bytes = static_cast<std::size_t>(visible_.w) * static_cast<std::size_t>(BytesPerPixel());
    for (Expanded& expanded : expanded_) {
        if (shape.Mixes()) expanded.wide.resize(static_cast<std::size_t>(visible_.w) * 3);
        expanded.pixels.resize(bytes);
    }
}

void PictureRenderer::SetPalette(const std::uint8_t* palette) {
    if (palette_.size() == kPaletteBytes && std::memcmp(palette_.data(), palette, kPaletteBytes) == 0) return;
    palette_.assign(palette, palette + kPaletteBytes);
    for (int i = 0; i < kPaletteEntries; ++i) {
        for (int c = 0; c < 3; ++c) colours_[i][c] = WidenDacComponent(palette[3 * i + c]);
    }
}

namespace {

// One pixel's red, green and blue stored as the layout has them.
template <PixelLayout Layout>
inline void Store(std::uint8_t* out, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    if constexpr (Layout == PixelLayout::Bgra) {
        out[0] = blue;
        out[1] = green;
        out[2] = red;
        out[3] = 255;
    } else {
        out[0] = red;
        out[1] = green;
        out[2] = blue;
    }
}

template <PixelLayout Layout>
constexpr int kBytes = Layout == PixelLayout::Bgra ? 4 : 3;

}  // namespace

const PictureRenderer::Expanded& PictureRenderer::ExpandedRow(const std::uint8_t* page, int row) {
    Expanded& expanded = expanded_[row & 1];
    if (expanded.row == row) return expanded;
    expanded.row = row;
    const std::uint8_t* source = page + static_cast<std::size_t>(row) * kPageWidth;
    const bool wide = !expanded.wide.empty();
    const auto expand = [&]<PixelLayout Layout>() {
        std::uint8_t* out = expanded.pixels.data();
        std::uint16_t* sums = expanded.wide.data();
        for (const Step& step : columns_) {
            const std::uint8_t* a = colours_[source[step.first]];
            if (step.weight == 0) {
                Store<Layout>(out, a[0], a[1], a[2]);
                if (wide) {
                    sums[0] = static_cast<std::uint16_t>(a[0] << 8);
                    sums[1] = static_cast<std::uint16_t>(a[1] << 8);
                    sums[2] = static_cast<std::uint16_t>(a[2] << 8);
                }
            } else {
                const std::uint8_t* b = colours_[source[step.second]];
                const unsigned w = step.weight, v = 256 - w;
                const unsigned red = a[0] * v + b[0] * w, green = a[1] * v + b[1] * w, blue = a[2] * v + b[2] * w;
                sums[0] = static_cast<std::uint16_t>(red);
                sums[1] = static_cast<std::uint16_t>(green);
                sums[2] = static_cast<std::uint16_t>(blue);
                Store<Layout>(out, static_cast<std::uint8_t>((red + 128) >> 8), static_cast<std::uint8_t>((green + 128) >> 8),
                              static_cast<std::uint8_t>((blue + 128) >> 8));
            }
            out += kBytes<Layout>;
            if (wide) sums += 3;
        }
    };
    if (layout_ == PixelLayout::Bgra) {
        expand.template operator()<PixelLayout::Bgra>();
    } else {
        expand.template operator()<PixelLayout::Rgb>();
    }
    return expanded;
}

void PictureRenderer::Draw(const std::uint8_t* page, const std::uint8_t* palette, std::uint8_t* picture,
                           std::ptrdiff_t pitch) {
    SetPalette(palette);
    expanded_[0].row = expanded_[1].row = -1;
    const int bytes = BytesPerPixel();
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytes);
    // The bars: palette entry 0, a row of it made once a frame and copied.
    const PictureBox& in = visible_;
    if (in.w != width_ || in.h != height_) {
        bar_.resize(rowBytes);
        const std::uint8_t* colour = colours_[0];
        for (std::size_t at = 0; at < rowBytes; at += static_cast<std::size_t>(bytes)) {
            if (layout_ == PixelLayout::Bgra) {
                Store<PixelLayout::Bgra>(bar_.data() + at, colour[0], colour[1], colour[2]);
            } else {
                Store<PixelLayout::Rgb>(bar_.data() + at, colour[0], colour[1], colour[2]);
            }
        }
    }
    const auto fill = [&](std::uint8_t* out, int pixels) {
        std::memcpy(out, bar_.data(), static_cast<std::size_t>(pixels) * static_cast<std::size_t>(bytes));
    };
    const bool sideBars = in.w != width_;
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = picture + static_cast<std::ptrdiff_t>(y) * pitch;
        const int inBox = y - in.y;
        if (inBox < 0 || inBox >= in.h) {
            if (y > 0 && (y != in.y + in.h)) {
                std::memcpy(row, row - pitch, rowBytes);  // the bar row above
            } else {
                fill(row, width_);
            }
            continue;
        }
        if (sideBars) {
            fill(row, in.x);
            fill(row + static_cast<std::ptrdiff_t>(in.x + in.w) * bytes, width_ - in.x - in.w);
        }
        std::uint8_t* out = row + static_cast<std::ptrdiff_t>(in.x) * bytes;
        const Step& step = rows_[static_cast<std::size_t>(inBox)];
        if (step.weight == 0) {
            const Expanded& only = ExpandedRow(page, step.first);
            std::memcpy(out, only.pixels.data(), only.pixels.size());
            continue;
        }
        const Expanded& a = ExpandedRow(page, step.first);
        const Expanded& b = ExpandedRow(page, step.second);
        const unsigned w = step.weight, v = 256 - w;
        const std::uint16_t* p = a.wide.data();
        const std::uint16_t* q = b.wide.data();
        const auto blend = [&](unsigned first, unsigned second) {
            return static_cast<std::uint8_t>((first * v + second * w + 32768) >> 16);
        };
        for (int x = 0; x < in.w; ++x, p += 3, q += 3, out += bytes) {
            if (layout_ == PixelLayout::Bgra) {
                Store<PixelLayout::Bgra>(out, blend(p[0], q[0]), blend(p[1], q[1]), blend(p[2], q[2]));
            } else {
                Store<PixelLayout::Rgb>(out, blend(p[0], q[0]), blend(p[1], q[1]), blend(p[2], q[2]));
            }
        }
    }
}

}  // namespace tunnel::media
