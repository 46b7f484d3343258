#include "picture_scaler.h"

#include <bit>
#include <cstring>

#include "page.h"
#include "picture_layout.h"

namespace tunnel::desktop {

namespace {

// Each pixel value's low `Bytes` bytes, as the machine stores a pixel of that width.
template <int Bytes>
void ExpandInto(const std::uint8_t* source, const std::uint32_t* colours, const std::uint16_t* columns, int width,
                std::uint8_t* row) {
    constexpr int kLowBytes = std::endian::native == std::endian::little ? 0 : 4 - Bytes;
    for (int x = 0; x < width; ++x) {
        const std::uint32_t colour = colours[source[columns[x]]];
        unsigned char bytes[4];
        std::memcpy(bytes, &colour, 4);
        std::memcpy(row + Bytes * x, bytes + kLowBytes, Bytes);
    }
}

// The most picture columns a page column may have for the expansion by runs, and that many
// 32-bit pixels of one colour, stored at once (GCC's and Clang's vector types).
constexpr int kWidestRun = 8;
using Run = std::uint32_t __attribute__((vector_size(4 * kWidestRun)));

}  // namespace

void PictureScaler::SetShape(int width, int height, int bytesPerPixel) {
    width_ = width;
    height_ = height;
    bytesPerPixel_ = bytesPerPixel;
    columns_.resize(static_cast<std::size_t>(width));
    runs_.assign(kPageWidth, 0);
    for (int x = 0; x < width; ++x) {
        const int column = SourceIndex(x, width, kPageWidth);
        columns_[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(column);
        if (runs_[static_cast<std::size_t>(column)] < 255) ++runs_[static_cast<std::size_t>(column)];
    }
    // At least as wide as the page, every page column has a run of one or more.
    byRuns_ = bytesPerPixel == 4 && width >= kPageWidth;
    for (std::uint8_t run : runs_) byRuns_ = byRuns_ && run <= kWidestRun;
    rows_.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows_[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(SourceIndex(y, height, kPageHeight));
    }
}

void PictureScaler::ExpandRow(const std::uint8_t* source, const std::uint32_t* colours, std::uint8_t* row) const {
    if (byRuns_) {
        // Each run is stored whole at the widest, and the next one starts where it ends and stores
        // over the rest. The last kWidestRun page pixels, whose widest runs could reach past the
        // row's end, are stored run by run.
        const std::uint8_t* runs = runs_.data();
        std::uint8_t* out = row;
        int x = 0;
        for (; x < kPageWidth - kWidestRun; ++x) {
            const Run run = Run{} + colours[source[x]];
            std::memcpy(out, &run, sizeof run);
            out += 4 * runs[x];
        }
        for (; x < kPageWidth; ++x) {
            const std::uint32_t colour = colours[source[x]];
            for (int i = 0; i < runs[x]; ++i) std::memcpy(out + 4 * i, &colour, 4);
            out += 4 * runs[x];
        }
        return;
    }
    switch (bytesPerPixel_) {
    case 4: ExpandInto<4>(source, colours, columns_.data(), width_, row); break;
    case 3: ExpandInto<3>(source, colours, columns_.data(), width_, row); break;
    case 2: ExpandInto<2>(source, colours, columns_.data(), width_, row); break;
    default: ExpandInto<1>(source, colours, columns_.data(), width_, row); break;
    }
}

void PictureScaler::Draw(const std::uint8_t* page, const std::uint32_t* colours, std::uint8_t* picture,
                         long pitch) const {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytesPerPixel_);
    const std::uint8_t* previous = nullptr;
    int expanded = -1;  // the page row in the previous picture row
    for (int y = 0; y < height_; ++y) {
        std::uint8_t* row = picture + y * pitch;
        const int source = rows_[static_cast<std::size_t>(y)];
        if (source != expanded) {
            ExpandRow(page + source * kPageWidth, colours, row);
            expanded = source;
        } else {
            std::memcpy(row, previous, rowBytes);
        }
        previous = row;
    }
}

}  // namespace tunnel::desktop
