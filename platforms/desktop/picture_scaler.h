// The screen page through the palette into the pixels of a picture of any size, with sharp
// pixels (see picture_layout.h for which page pixel each picture pixel shows). Each page row is
// expanded once, into the first picture row that shows it, which is then copied to the others
// that show it; nothing is written outside the picture's rows. A picture of 32-bit pixels (what
// nearly every window system has) at least as wide as the page is expanded page pixel by page
// pixel: one look-up in the palette each, stored as often as the picture repeats it.
#pragma once

#include <cstdint>
#include <vector>

namespace tunnel::desktop {

class PictureScaler {
public:
    // A picture of width x height (both at least 1) pixels of bytesPerPixel (1 to 4) bytes.
    void SetShape(int width, int height, int bytesPerPixel);

    // picture: its first pixel; pitch: the bytes from one of its rows to the next. colours: each
    // palette entry as the pixel value to store, of which the picture's bytesPerPixel bytes count.
    void Draw(const std::uint8_t* page, const std::uint32_t* colours, std::uint8_t* picture, long pitch) const;

    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    void ExpandRow(const std::uint8_t* source, const std::uint32_t* colours, std::uint8_t* row) const;

    int width_ = 0;
    int height_ = 0;
    int bytesPerPixel_ = 4;
    bool byRuns_ = false;
    std::vector<std::uint16_t> columns_;  // the page column of each picture column
    std::vector<std::uint8_t> runs_;      // how many picture columns show each page column
    std::vector<std::uint8_t> rows_;      // the page row of each picture row
};

}  // namespace tunnel::desktop
