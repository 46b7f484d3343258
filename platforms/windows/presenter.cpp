#include "windows/presenter.h"

#include "windows/display_geometry.h"
#include "windows/window_state.h"

namespace tunnel::windows {

namespace {

bool MakeSurface(Surface& surface, int width, int height) {
    FreeSurface(surface);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down: row 0 first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    surface.dc = CreateCompatibleDC(nullptr);
    surface.bitmap = surface.dc ? CreateDIBSection(surface.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!surface.bitmap) {
        FreeSurface(surface);
        return false;
    }
    surface.previous = SelectObject(surface.dc, surface.bitmap);
    surface.pixels = static_cast<std::uint8_t*>(bits);
    surface.width = width;
    surface.height = height;
    surface.scaler.SetShape(width, height, 4);
    return true;
}

// The frame into the surface, through its palette: a 32-bit DIB's pixel is 0x00RRGGBB.
void DrawInto(Surface& surface, const desktop::ShownFrame& frame) {
    if (!surface.coloursMade || surface.palette != frame.palette) {
        for (int i = 0; i < kPaletteEntries; ++i) {
            const std::uint8_t* entry = frame.palette.data() + 3 * i;
            surface.colours[i] = static_cast<std::uint32_t>(WidenDacComponent(entry[0])) << 16 |
                                 static_cast<std::uint32_t>(WidenDacComponent(entry[1])) << 8 |
                                 WidenDacComponent(entry[2]);
        }
        surface.palette = frame.palette;
        surface.coloursMade = true;
    }
    GdiFlush();  // nothing of GDI's may still be reading the pixels
    surface.scaler.Draw(frame.pixels.data(), surface.colours, surface.pixels, 4L * surface.width);
    surface.frame = frame.number;
}

void PaintBars(const Window& window, HDC dc) {
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    const desktop::Box& p = window.picture;
    const RECT bars[] = {
        {0, 0, window.width, p.y},
        {0, p.y + p.h, window.width, window.height},
        {0, p.y, p.x, p.y + p.h},
        {p.x + p.w, p.y, window.width, p.y + p.h},
    };
    for (const RECT& bar : bars) {
        if (bar.right > bar.left && bar.bottom > bar.top) FillRect(dc, &bar, black);
    }
}

}  // namespace

void FreeSurface(Surface& surface) {
    if (surface.dc) {
        if (surface.previous) SelectObject(surface.dc, surface.previous);
        DeleteDC(surface.dc);
    }
    if (surface.bitmap) DeleteObject(surface.bitmap);
    surface.dc = nullptr;
    surface.bitmap = nullptr;
    surface.previous = nullptr;
    surface.pixels = nullptr;
    surface.width = surface.height = 0;
    surface.frame = -1;
}

bool Paint(Window& window, HDC dc, bool whole) {
    RECT client{0, 0, 0, 0};
    GetClientRect(window.hwnd, &client);
    if (client.right <= 0 || client.bottom <= 0) return false;
    if (client.right != window.width || client.bottom != window.height || !window.surface.bitmap) {
        window.width = client.right;
        window.height = client.bottom;
        window.picture = PlacePicture(window, window.width, window.height);
        if (!MakeSurface(window.surface, window.picture.w, window.picture.h)) {
            ComplainOnce(window, "cannot draw in the window: " + SystemMessage(GetLastError()));
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            return false;
        }
        whole = true;
    }
    if (window.surface.frame != window.frame.number) DrawInto(window.surface, window.frame);
    if (whole) PaintBars(window, dc);
    BitBlt(dc, window.picture.x, window.picture.y, window.picture.w, window.picture.h, window.surface.dc, 0, 0,
           SRCCOPY);
    return true;
}

}  // namespace tunnel::windows
