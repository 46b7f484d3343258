#include "sdl/presenter.h"

#include <algorithm>

#include "sdl/renderer_probe.h"

namespace tunnel::sdl {

const std::uint32_t* PixelColours::For(const SDL_PixelFormat* format,
                                       const std::array<std::uint8_t, kPaletteBytes>& palette) {
    if (valid_ && format_ == format->format && palette_ == palette) return colours_;
    for (int i = 0; i < kPaletteEntries; ++i) {
        colours_[i] = SDL_MapRGB(format, WidenDacComponent(palette[3 * i]), WidenDacComponent(palette[3 * i + 1]),
                                 WidenDacComponent(palette[3 * i + 2]));
    }
    palette_ = palette;
    format_ = format->format;
    valid_ = true;
    return colours_;
}

namespace {

constexpr int kMarkSide = 16;
constexpr int kMarkMargin = 8;
// The mark's colour: red, as recording is shown everywhere.
constexpr Uint8 kMarkRed = 0xE0, kMarkGreen = 0x10, kMarkBlue = 0x10;

}  // namespace

std::optional<desktop::Box> Presenter::MarkPlace(const desktop::Box& picture) {
    const int room = kMarkMargin + kMarkSide + kMarkMargin;
    if (picture.x < room && picture.y < room) return std::nullopt;
    return desktop::Box{kMarkMargin, kMarkMargin, kMarkSide, kMarkSide};
}

bool SurfacePresenter::Present(const desktop::ShownFrame& frame, bool whole, bool relayout) {
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface) {
        complain_(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    if (relayout || surface != surface_ || surface->w != width_ || surface->h != height_ || mark_ != markShown_) {
        surface_ = surface;
        width_ = surface->w;
        height_ = surface->h;
        picture_ = place_(surface->w, surface->h);
        scaler_.SetShape(picture_.w, picture_.h, surface->format->BytesPerPixel);
        // The bars: written now, once for this size (and the mark, when it comes and goes).
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        const std::optional<desktop::Box> mark = MarkPlace(picture_);
        if (mark_ && mark) {
            const SDL_Rect rect{mark->x, mark->y, mark->w, mark->h};
            SDL_FillRect(surface, &rect, SDL_MapRGB(surface->format, kMarkRed, kMarkGreen, kMarkBlue));
        }
        markShown_ = mark_;
        whole = true;
    }
    const std::uint32_t* colours = colours_.For(surface->format, frame.palette);
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
        complain_(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    std::uint8_t* first = static_cast<std::uint8_t*>(surface->pixels) + static_cast<long>(picture_.y) * surface->pitch +
                          picture_.x * surface->format->BytesPerPixel;
    scaler_.Draw(frame.pixels.data(), colours, first, surface->pitch);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect rect{picture_.x, picture_.y, picture_.w, picture_.h};
    if ((whole ? SDL_UpdateWindowSurface(window_) : SDL_UpdateWindowSurfaceRects(window_, &rect, 1)) != 0) {
        complain_(std::string("cannot draw in the window: ") + SDL_GetError());
        // Next time, all of it.
        surface_ = nullptr;
        return false;
    }
    return true;
}

RendererPresenter::~RendererPresenter() {
    if (texture_) SDL_DestroyTexture(texture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (format_) SDL_FreeFormat(format_);
}

bool RendererPresenter::Open(bool vsync) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);
    if (!renderer_) {
        complain_(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    report_ = ReportRenderer(renderer_);
    SDL_RendererInfo info{};
    vsyncGranted_ = SDL_RenderSetVSync(renderer_, vsync ? 1 : 0) == 0 && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                    (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kPageWidth,
                                 kPageHeight);
    format_ = SDL_AllocFormat(SDL_PIXELFORMAT_ARGB8888);
    if (!texture_ || !format_) {
        complain_(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    scaler_.SetShape(kPageWidth, kPageHeight, 4);
    return true;
}

bool RendererPresenter::Present(const desktop::ShownFrame& frame, bool, bool) {
    const std::uint32_t* colours = colours_.For(format_, frame.palette);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) {
        complain_(std::string("cannot draw in the window: ") + SDL_GetError());
        return false;
    }
    scaler_.Draw(frame.pixels.data(), colours, static_cast<std::uint8_t*>(pixels), pitch);
    SDL_UnlockTexture(texture_);
    int width = 0, height = 0;
    SDL_GetRendererOutputSize(renderer_, &width, &height);
    picture_ = place_(std::max(width, 1), std::max(height, 1));
    const SDL_Rect rect{picture_.x, picture_.y, picture_.w, picture_.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &rect);
    const std::optional<desktop::Box> mark = MarkPlace(picture_);
    if (mark_ && mark) {
        const SDL_Rect markRect{mark->x, mark->y, mark->w, mark->h};
        SDL_SetRenderDrawColor(renderer_, kMarkRed, kMarkGreen, kMarkBlue, 255);
        SDL_RenderFillRect(renderer_, &markRect);
    }
    SDL_RenderPresent(renderer_);  // with vertical sync, waits for the display's refresh
    return true;
}

}  // namespace tunnel::sdl
