// The two ways the window shows a frame (presentation_choice.h says which): expanded and scaled
// by the CPU into the window's own surface, or as a 320x200 texture that SDL's renderer scales.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "desktop/frame_mailbox.h"
#include "desktop/picture_layout.h"
#include "desktop/picture_scaler.h"
#include "sdl/presentation_choice.h"

namespace tunnel::sdl {

// The palette as the pixel values of one pixel format, made again only when the palette or the
// format changes.
class PixelColours {
public:
    const std::uint32_t* For(const SDL_PixelFormat* format, const std::array<std::uint8_t, kPaletteBytes>& palette);

private:
    std::uint32_t colours_[kPaletteEntries] = {};
    std::array<std::uint8_t, kPaletteBytes> palette_{};
    std::uint32_t format_ = 0;
    bool valid_ = false;
};

class Presenter {
public:
    // place(width, height): where the picture goes in an output of that size. complain: one line
    // for the user on what failed.
    using Place = std::function<desktop::Box(int width, int height)>;
    using Complain = std::function<void(const std::string&)>;

    Presenter(SDL_Window* window, Place place, Complain complain)
        : window_(window), place_(std::move(place)), complain_(std::move(complain)) {}
    virtual ~Presenter() = default;

    // Shows the frame. `whole`: the window has lost what it showed, the bars included; `relayout`:
    // where the picture goes may have changed. False after a complaint.
    virtual bool Present(const desktop::ShownFrame& frame, bool whole, bool relayout) = 0;
    // Where the picture was last shown.
    const desktop::Box& Picture() const { return picture_; }
    // Whether the mark that a recording is under way shows in the bars (in full screen), from the
    // next Present on.
    void SetMark(bool mark) { mark_ = mark; }
    // Where the mark goes: a small red square in the top left corner, where that is in a bar and
    // clear of the picture; none where the bars are too narrow (or there are none).
    static std::optional<desktop::Box> MarkPlace(const desktop::Box& picture);

protected:
    SDL_Window* window_;
    Place place_;
    Complain complain_;
    desktop::Box picture_;
    desktop::PictureScaler scaler_;
    PixelColours colours_;
    bool mark_ = false;
};

// Into the window's surface, a plain memory buffer handed to the window system: the bars are
// written once for a size, and only the picture is sent with each frame.
class SurfacePresenter : public Presenter {
public:
    using Presenter::Presenter;
    bool Present(const desktop::ShownFrame& frame, bool whole, bool relayout) override;

private:
    SDL_Surface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool markShown_ = false;  // in the bars as they were written
};

// Through SDL's renderer: the page as a texture, scaled to the picture's place, in step with the
// display where vertical sync is granted.
class RendererPresenter : public Presenter {
public:
    using Presenter::Presenter;
    ~RendererPresenter() override;
    // The renderer and its texture, with vertical sync if `vsync`. False after a complaint.
    bool Open(bool vsync);
    bool Present(const desktop::ShownFrame& frame, bool whole, bool relayout) override;

    // What the renderer is, and whether the display's vertical sync was granted.
    const RendererReport& Report() const { return report_; }
    bool VsyncGranted() const { return vsyncGranted_; }

private:
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    SDL_PixelFormat* format_ = nullptr;
    RendererReport report_;
    bool vsyncGranted_ = false;
};

}  // namespace tunnel::sdl
