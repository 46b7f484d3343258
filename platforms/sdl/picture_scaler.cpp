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
    byRuns_ = bytesPerPixel == 4 && width >= kPageWidth;
    for (std::uint8_t run : runs_) byRuns_ = byRuns_ && run <= kWidestRun;
    rows_.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows_[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(SourceIndex(y, height, kPageHeight));
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(bytesPerPixel);
    row_.assign((rowBytes + 3) / 4 + kWidestRun, 0);
}

void PictureScaler::ExpandRow(const std::uint8_t* source, const std::uint32_t* colours) {
    if (byRuns_) {
        // Every run is stored whole at the widest, and the next one starts where this one ends.
        std::uint32_t* out = row_.data();
        for (int x = 0; x < kPageWidth; ++x) {
            const std::uint32_t colour = colours[source[x]];
            for (int i = 0; i < kWidestRun; ++i) out[i] = colour;
            out += runs_[static_cast<std::size_t>(x)];
        }
        return;
    }
    auto* row = reinterpret_cast<std::uint8_t*>(row_.data());
    switch (bytesPerPixel_) {
    case 4: ExpandInto<4>(source, colours, columns_.data(), width_, row); break;
    case 3: ExpandInto<3>(source, colours, columns_.data(), width_, row); break;
    case 2: ExpandInto<2>(source, colours, columns_.data(), width_, row); break;
    default: ExpandInto<1>(source, colours, columns_.data(), width_, row); break;
    }
}

void PictureScaler::Draw(const std::uint8_t* page, const std::uint32_t* colours, std::uint8_t* picture, long pitch) {
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * static_cast<std::size_t>(bytesPerPixel_);
    int expanded = -1;  // the page row in row_
    for (int y = 0; y < height_; ++y) {
        const int source = rows_[static_cast<std::size_t>(y)];
        if (source != expanded) {
            ExpandRow(page + source * kPageWidth, colours);
            expanded = source;
        }
        std::memcpy(picture + y * pitch, row_.data(), rowBytes);
    }
}

}  // namespace tunnel::desktop
