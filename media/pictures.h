// Frames as pictures: enlarged and reshaped, and encoded as PNG (libspng) and animated GIF (giflib).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"
#include "page.h"
#include "vga_mode.h"

struct GifFileType;

namespace tunnel::media {

// The shape of the pictures: the 320x200 page enlarged `scale` times by repeating pixels, and with
// `aspect` shown as the monitor showed it, in 4:3, its pixels 1.2 times as tall as wide, by
// repeating rows.
class PictureShape {
public:
    PictureShape(int scale, bool aspect);

    int Width() const { return width_; }
    int Height() const { return static_cast<int>(sourceRows_.size()); }
    std::size_t Size() const { return static_cast<std::size_t>(Width()) * Height(); }
    // The page row that picture row y shows.
    int SourceRow(int y) const { return sourceRows_[static_cast<std::size_t>(y)]; }

    // picture (Size() bytes) := the page (64000 colour indices) in this shape.
    void Draw(const std::uint8_t* page, std::uint8_t* picture) const;

private:
    int scale_;
    int width_;
    std::vector<int> sourceRows_;
};

// A part of the page, in page pixels (fractions allowed), drawn through the palette into a picture
// of width x height pixels of 8-bit red, green, blue and alpha (opaque), each picture pixel the
// mean of the page pixels it covers, each weighed by how much of it it covers; the mean is taken
// of the light, not of the sRGB values. For pictures smaller than the page (icons), or as large.
struct PageArea {
    double left = 0;
    double top = 0;
    double width = kPageWidth;
    double height = kPageHeight;
};
void DrawAveraged(const std::uint8_t* page, const std::uint8_t* palette, const PageArea& area, int width, int height,
                  std::uint8_t* rgba);

// Writes one indexed PNG with the 6-bit palette widened to 8 bits. False when encoding or
// writing fails; the file's error or `error` tells why.
bool WritePng(OutputFile& file, const std::uint8_t* picture, int width, int height,
              const std::uint8_t* palette, std::string& error);

// Writes one PNG of 8-bit red, green, blue and alpha pixels, 4 bytes each, row after row. As
// WritePng fails, so does this.
bool WriteRgbaPng(OutputFile& file, const std::uint8_t* rgba, int width, int height, std::string& error);

// An animated GIF that loops forever, written picture by picture.
class GifEncoder {
public:
    GifEncoder() = default;
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;
    ~GifEncoder();

    // The header, the palette (6-bit, widened to 8 bits) and the loop.
    bool Start(OutputFile& file, int width, int height, const std::uint8_t* palette);
    // The next picture, shown for delay hundredths of a second. Only the part that differs from
    // the picture before is stored; the rest is left in place.
    bool Add(const std::uint8_t* picture, int delay);
    // The trailer.
    bool Finish();

    const std::string& Error() const { return error_; }

private:
    bool Fail(int gifError);

    GifFileType* gif_ = nullptr;
    OutputFile* file_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> previous_;
    bool first_ = true;
    std::string error_;
};

}  // namespace tunnel::media
