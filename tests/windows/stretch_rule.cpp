// How GDI's nearest-neighbour stretch (StretchDIBits, COLORONCOLOR) maps the page onto pictures of
// some sizes, against the desktop's rule (desktop/picture_layout.h: picture column x shows page
// column (2x + 1) * 320 div 2w): how many of the picture's columns and rows show another page
// column or row. A measurement for docs/windows.md, run by hand:
//
//   wine build-windows/bin/windows_stretch_rule.exe
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

struct Indexed {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// The picture's pixels (their blue byte) of a page stretched to width x height.
std::vector<unsigned> Stretched(const std::vector<unsigned char>& page, int width, int height) {
    Indexed source{};
    source.header = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    for (int i = 0; i < 256; ++i) source.colours[i] = {static_cast<BYTE>(i), 0, 0, 0};
    BITMAPINFO target{};
    target.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, 0, 0, width, height, 0, 0, kWidth, kHeight, page.data(), reinterpret_cast<BITMAPINFO*>(&source),
                  DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const unsigned*>(bits);
    std::vector<unsigned> picture(pixels, pixels + static_cast<std::size_t>(width) * height);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    for (unsigned& pixel : picture) pixel &= 0xff;
    return picture;
}

}  // namespace

int main() {
    const int sizes[][2] = {{960, 720}, {1280, 960}, {1440, 1080}, {800, 600}, {701, 397}, {149, 112}};
    std::vector<unsigned char> page(kWidth * kHeight);
    for (const auto& size : sizes) {
        const int width = size[0];
        const int height = size[1];
        // The columns, 0..319, in two passes of 8 bits; then the rows.
        std::vector<unsigned> column(static_cast<std::size_t>(width), 0);
        for (int pass = 0; pass < 2; ++pass) {
            for (int y = 0; y < kHeight; ++y) {
                for (int x = 0; x < kWidth; ++x) page[y * kWidth + x] = static_cast<unsigned char>(pass ? x >> 8 : x & 255);
            }
            const std::vector<unsigned> picture = Stretched(page, width, height);
            for (int x = 0; x < width; ++x) column[x] |= picture[x] << (8 * pass);
        }
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) page[y * kWidth + x] = static_cast<unsigned char>(y);
        }
        const std::vector<unsigned> rows = Stretched(page, width, height);
        int columnsDiffering = 0;
        int rowsDiffering = 0;
        for (int x = 0; x < width; ++x) columnsDiffering += column[x] != static_cast<unsigned>((2 * x + 1) * kWidth / (2 * width));
        for (int y = 0; y < height; ++y) {
            rowsDiffering += rows[static_cast<std::size_t>(y) * width] != static_cast<unsigned>((2 * y + 1) * kHeight / (2 * height));
        }
        std::printf("%dx%d: %d of %d columns and %d of %d rows differ from the rule\n", width, height, columnsDiffering,
                    width, rowsDiffering, height);
    }
    return 0;
}
