// The page through its palette into an RGB picture of any shape (pictures.h): what every output in
// RGB draws its pictures with (video, truecolour PNG, WebP), written once.
//
// Where the picture repeats pixels (the page's own size, --size Nx, a box that is a whole multiple
// of the page), each picture pixel is the colour of the page pixel under its middle. Elsewhere (a
// box such as 1440x1080, 4.5 x 5.4 times the page) each picture pixel is the page pixels it
// covers, each weighed by how much of it it covers (area weighting): a picture pixel within one
// page pixel is exactly its colour, and only those that straddle the edge of two page pixels mix
// them, so the picture stays sharp and no row or column is wider than another but by the one that
// mixes. Around the box, palette entry 0; a box larger than the picture is cropped to it.
//
// It works from tables made once for the shape: for each visible column and row of the box, the
// one or two page columns or rows it shows and the weight of the second (in 256ths). Each page row
// is expanded to the box's width once a frame, kept with 8 fractional bits; a picture row that
// shows a single page row is that expanded row, rounded, and the others blend two of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pictures.h"

namespace tunnel::media {

// The bytes of an RGB pixel as it is stored.
enum class PixelLayout {
    Bgra,  // blue, green, red, 255: FFmpeg's BGR0, BGRA and RGB32 (little-endian)
    Rgb,   // red, green, blue: a truecolour PNG
};

class PictureRenderer {
public:
    PictureRenderer(const PictureShape& shape, PixelLayout layout);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int BytesPerPixel() const { return layout_ == PixelLayout::Bgra ? 4 : 3; }

    // The page (64000 colour indices) through its 6-bit palette into `picture`, whose rows are
    // `pitch` bytes apart.
    void Draw(const std::uint8_t* page, const std::uint8_t* palette, std::uint8_t* picture, std::ptrdiff_t pitch);

private:
    struct Step {
        std::uint16_t first;   // the page column or row
        std::uint16_t second;  // the next one, where the two mix; else the same
        std::uint16_t weight;  // of the second, in 256ths (0 when they do not mix)
    };
    // A page row at the box's width: each component times 256, and rounded to 8 bits, as stored.
    struct Expanded {
        int row = -1;
        std::vector<std::uint16_t> wide;
        std::vector<std::uint8_t> pixels;
    };

    // The steps of box pixels from..from + count of a box `size` wide (or tall).
    static std::vector<Step> Steps(int size, int pageSize, int from, int count, bool mix);
    void SetPalette(const std::uint8_t* palette);
    const Expanded& ExpandedRow(const std::uint8_t* page, int row);

    PixelLayout layout_;
    int width_;
    int height_;
    PictureBox visible_;  // the part of the page's box in the picture
    std::vector<Step> columns_;  // of the visible columns and rows
    std::vector<Step> rows_;
    Expanded expanded_[2];  // the page rows last expanded, by their parity: a blend needs two neighbours
    std::vector<std::uint8_t> bar_;  // a row of palette entry 0, for the bars
    std::vector<std::uint8_t> palette_;
    std::uint8_t colours_[256][3] = {};  // red, green, blue of each entry, widened to 8 bits
};

}  // namespace tunnel::media
