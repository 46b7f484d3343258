#include "icon.h"

#include <algorithm>
#include <cmath>

#include "media/pictures.h"
#include "page.h"

namespace tunnel::icon {

namespace {

// The corners' radius, as a share of the side, and the samples a side of a pixel at a corner.
constexpr double kCornerShare = 0.125;
constexpr int kSamples = 8;

}  // namespace

double Coverage(int x, int y, int size) {
    const double radius = kCornerShare * size;
    int inside = 0;
    for (int i = 0; i < kSamples; ++i) {
        for (int j = 0; j < kSamples; ++j) {
            const double px = x + (i + 0.5) / kSamples;
            const double py = y + (j + 0.5) / kSamples;
            // The distance past the corner's centre along each side, 0 away from the corners.
            const double dx = std::max({radius - px, px - (size - radius), 0.0});
            const double dy = std::max({radius - py, py - (size - radius), 0.0});
            inside += dx * dx + dy * dy <= radius * radius;
        }
    }
    return static_cast<double>(inside) / (kSamples * kSamples);
}

std::vector<std::uint8_t> DrawIcon(const std::uint8_t* page, const std::uint8_t* palette, int size) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(size) * size * 4);
    const media::PageArea square{(kPageWidth - kSquareColumns) / 2, 0, kSquareColumns, kPageHeight};
    media::DrawAveraged(page, palette, square, size, size, rgba.data());
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            std::uint8_t& alpha = rgba[4 * (static_cast<std::size_t>(y) * size + x) + 3];
            alpha = static_cast<std::uint8_t>(std::lround(alpha * Coverage(x, y, size)));
        }
    }
    return rgba;
}

}  // namespace tunnel::icon
