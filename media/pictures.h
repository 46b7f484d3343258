// Frames as pictures: the page laid out in a picture of any size (PictureShape), drawn as colour
// indices (nearest) or through the palette in RGB (picture_renderer.h), and encoded as PNG
// (libspng) and animated GIF (giflib).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "output_file.h"
#include "page.h"
#include "vga_mode.h"

struct GifFileType;

namespace tunnel::media {

struct PictureBox {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// How a picture of a size asked for holds the page (tunnelcap's --scale).
enum class Scaling {
    Fit,      // the page in its shape as large as fits, on palette entry 0
    Fill,     // the page in its shape as large as covers the picture, cropped to it
    Integer,  // the page's rows all equally tall: 200k rows, as many columns as its shape has, on
              // palette entry 0; as Fit where the picture holds fewer than 320 such columns
};

// Where the page goes in a picture, and how it is enlarged there.
//
// - Page: the page's own 320x200 pixels; in the monitor's shape the picture says that its pixels
//   are 5/6 as wide as tall (SampleAspect), for the formats that have a place for it.
// - Scaled: the page enlarged `scale` times by repeating pixels, and in the monitor's shape 240 x
//   scale rows tall, rows repeated as evenly as they go.
// - Fitted: a picture of the size asked for, holding the page in its shape (4:3 or 16:10) as the
//   Scaling says, centred (its offsets even, for the formats that store colour at half
//   resolution). Where the box is a whole multiple of the page in both directions each page pixel
//   is a block of pixels; otherwise the RGB renderer weighs the page pixels each picture pixel
//   covers (picture_renderer.h) and the indexed pictures repeat pixels as evenly as they go.
class PictureShape {
public:
    static PictureShape Page(PixelAspect aspect);
    static PictureShape Scaled(int scale, PixelAspect aspect);
    static PictureShape Fitted(int width, int height, PixelAspect aspect, Scaling scaling = Scaling::Fit);
    // The same picture for a format with no place for a pixel aspect: the page in the monitor's
    // shape becomes Scaled(1) (320x240); every other shape stays as it is.
    PictureShape WithSquarePixels() const;

    enum class Kind { Page, Scaled, Fitted };
    Kind GetKind() const { return kind_; }
    PixelAspect Aspect() const { return aspect_; }
    Scaling GetScaling() const { return scaling_; }
    int Scale() const { return scale_; }  // Scaled: the factor; otherwise 1

    int Width() const { return width_; }
    int Height() const { return height_; }
    std::size_t Size() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_); }
    // Where the whole page lies, in the picture's pixels: beyond the picture's edges where it is
    // cropped (Scaling::Fill).
    const PictureBox& Box() const { return box_; }
    // The part of the box inside the picture.
    const PictureBox& Visible() const { return visible_; }
    // A pixel's width over its height: 5/6 for the page in the monitor's shape, else 1/1.
    Fraction SampleAspect() const;
    // Whether the RGB renderer mixes the colours of neighbouring page pixels: a Fitted box that is
    // not a whole multiple of the page. An RGB picture of a shape that mixes nothing has no colour
    // that is not in the palette.
    bool Mixes() const { return mixes_; }
    // The box's pixels a page pixel holds whole across and down, at the least (1 at the least).
    int WholeColumns() const { return box_.w / 320 > 0 ? box_.w / 320 : 1; }
    int WholeRows() const { return box_.h / 200 > 0 ? box_.h / 200 : 1; }

    // The page column or row that box column x or row y shows when pixels are repeated (nearest):
    // the page pixel under the middle of the picture pixel.
    int SourceColumn(int x) const;
    int SourceRow(int y) const;

    // picture (Size() bytes) := the page (64000 colour indices) in this shape, nearest, with palette
    // entry 0 around the box.
    void Draw(const std::uint8_t* page, std::uint8_t* picture) const;

    // "320x200", for messages.
    std::string SizeText() const { return std::to_string(width_) + "x" + std::to_string(height_); }

private:
    PictureShape(Kind kind, PixelAspect aspect, Scaling scaling, int scale, int width, int height, PictureBox box);

    Kind kind_;
    PixelAspect aspect_;
    Scaling scaling_;
    int scale_;
    int width_;
    int height_;
    PictureBox box_;
    PictureBox visible_;
    bool mixes_;
    std::vector<std::uint16_t> columns_;  // the page column of each box column
    std::vector<std::uint8_t> rows_;      // the page row of each box row
};

// One PNG, written with libspng: an indexed one (`palette` given: colour indices, with the 6-bit
// palette widened to 8 bits) or a truecolour one (`palette` null: 8-bit red, green, blue a pixel).
// False when encoding or writing fails; the file's error or `error` tells why.
bool WritePng(OutputFile& file, const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
              std::string& error);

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

// Writes one PNG of 8-bit red, green, blue and alpha pixels, 4 bytes each, row after row. As
// WritePng fails, so does this.
bool WriteRgbaPng(OutputFile& file, const std::uint8_t* rgba, int width, int height, std::string& error);

// A GIF's name ends so.
inline constexpr const char* kGifEnding = ".gif";

// An animated GIF that loops forever, written picture by picture.
class GifEncoder {
public:
    GifEncoder() = default;
    GifEncoder(const GifEncoder&) = delete;
    GifEncoder& operator=(const GifEncoder&) = delete;
    ~GifEncoder();

    // The header, the palette (6-bit, widened to 8 bits), the pixels' aspect (width over height;
    // the logical screen's aspect byte, which is 0 for square pixels) and the loop.
    bool Start(OutputFile& file, int width, int height, const std::uint8_t* palette, Fraction sampleAspect = {1, 1});
    // The next picture, shown for delay hundredths of a second. Only the rectangle that differs
    // from the picture before is stored, and in it each run of one colour that did not change is
    // transparent (an index the rectangle does not use); disposal leaves each picture in place.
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
    std::vector<std::uint8_t> rectangle_;  // what is stored of the picture
    bool first_ = true;
    std::string error_;
};

// The byte a GIF's logical screen keeps for a pixel's width over its height: (byte + 15) / 64, the
// nearest to the fraction; 0 (no aspect) for square pixels.
std::uint8_t GifAspectByte(Fraction sampleAspect);

}  // namespace tunnel::media
