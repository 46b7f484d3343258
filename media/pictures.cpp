#include "pictures.h"

#include <gif_lib.h>
#include <spng.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "vga_mode.h"
#include "page.h"

namespace tunnel::media {

namespace {

// The monitor shows 200 rows in the height of 240 square pixels.
constexpr int kAspectRows = 240;

}  // namespace

PictureShape::PictureShape(int scale, bool aspect) : scale_(scale), width_(kPageWidth * scale) {
    const int height = (aspect ? kAspectRows : kPageHeight) * scale;
    sourceRows_.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        // The page row under the middle of picture row y.
        sourceRows_[static_cast<std::size_t>(y)] = static_cast<int>(
            (2LL * y + 1) * kPageHeight / (2LL * height));
    }
}

void PictureShape::Draw(const std::uint8_t* page, std::uint8_t* picture) const {
    const int height = Height();
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture + static_cast<std::size_t>(y) * width_;
        if (y > 0 && SourceRow(y) == SourceRow(y - 1)) {
            std::memcpy(row, row - width_, static_cast<std::size_t>(width_));
            continue;
        }
        const std::uint8_t* source = page + SourceRow(y) * kPageWidth;
        if (scale_ == 1) {
            std::memcpy(row, source, kPageWidth);
        } else {
            for (int x = 0; x < kPageWidth; ++x) {
                std::memset(row + x * scale_, source[x], static_cast<std::size_t>(scale_));
            }
        }
    }
}

namespace {

int WritePngBytes(spng_ctx*, void* user, void* data, std::size_t length) {
    return static_cast<OutputFile*>(user)->Write(data, length) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

namespace {

// The one PNG encoder: an indexed picture with its palette, or a picture of RGBA pixels.
bool EncodePng(OutputFile& file, const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
               std::string& error) {
    spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!png) {
        error = "not enough memory for the PNG encoder";
        return false;
    }
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = palette ? SPNG_COLOR_TYPE_INDEXED : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * (palette ? 1 : 4);
    int result = spng_set_png_stream(png, WritePngBytes, &file);
    if (result == 0) result = spng_set_ihdr(png, &header);
    if (palette) {
        spng_plte colours{};
        colours.n_entries = kPaletteEntries;
        for (int i = 0; i < kPaletteEntries; ++i) {
            colours.entries[i].red = WidenDacComponent(palette[3 * i]);
            colours.entries[i].green = WidenDacComponent(palette[3 * i + 1]);
            colours.entries[i].blue = WidenDacComponent(palette[3 * i + 2]);
        }
        if (result == 0) result = spng_set_plte(png, &colours);
        // Colour indices are not magnitudes: filtering only costs time. Flat-shaded rows are long
        // runs of one index, which run-length matches alone find: at level 1 they give frames as
        // small as zlib's default level and strategy, four times as fast.
        if (result == 0) result = spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
        if (result == 0) result = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 1);
        if (result == 0) result = spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    } else {
        // Averaged pixels are magnitudes, and these pictures are small and written once: the
        // encoder's own choice of filters, at zlib's best.
        if (result == 0) result = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 9);
    }
    if (result == 0) result = spng_encode_image(png, pixels, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(png);
    if (result != 0 && !file.Failed()) {
        error = result == SPNG_EMEM || result == SPNG_EZLIB_INIT
                    ? "not enough memory for the PNG '" + file.Path() + "'"
                    : std::string("cannot encode PNG: ") + spng_strerror(result);
    }
    return result == 0 && !file.Failed();
}

// sRGB's 8-bit values and the light they stand for.
double Light(std::uint8_t value) {
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint8_t Value(double light) {
    const double v = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// How much of page pixels first..last each picture pixel of [from, to) covers, along one side.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

Span Covered(double from, double to, int pageSize) {
    Span span;
    const double low = std::clamp(from, 0.0, static_cast<double>(pageSize));
    const double high = std::clamp(to, 0.0, static_cast<double>(pageSize));
    span.first = std::min(static_cast<int>(std::floor(low)), pageSize - 1);
    for (int p = span.first; p < pageSize && p < high; ++p) {
        span.weights.push_back(std::min(high, p + 1.0) - std::max(low, static_cast<double>(p)));
    }
    return span;
}

}  // namespace

void DrawAveraged(const std::uint8_t* page, const std::uint8_t* palette, const PageArea& area, int width, int height,
                  std::uint8_t* rgba) {
    double light[kPaletteEntries][3];
    for (int i = 0; i < kPaletteEntries; ++i) {
        for (int c = 0; c < 3; ++c) light[i][c] = Light(WidenDacComponent(palette[3 * i + c]));
    }
    std::vector<Span> columns(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) {
        columns[static_cast<std::size_t>(x)] =
            Covered(area.left + area.width * x / width, area.left + area.width * (x + 1) / width, kPageWidth);
    }
    for (int y = 0; y < height; ++y) {
        const Span rows = Covered(area.top + area.height * y / height, area.top + area.height * (y + 1) / height, kPageHeight);
        for (int x = 0; x < width; ++x) {
            const Span& span = columns[static_cast<std::size_t>(x)];
            double sum[3] = {0, 0, 0};
            double total = 0;
            for (std::size_t r = 0; r < rows.weights.size(); ++r) {
                const std::uint8_t* row = page + (rows.first + static_cast<int>(r)) * kPageWidth + span.first;
                for (std::size_t c = 0; c < span.weights.size(); ++c) {
                    const double weight = rows.weights[r] * span.weights[c];
                    for (int k = 0; k < 3; ++k) sum[k] += weight * light[row[c]][k];
                    total += weight;
                }
            }
            std::uint8_t* pixel = rgba + 4 * (static_cast<std::size_t>(y) * width + x);
            for (int k = 0; k < 3; ++k) pixel[k] = Value(total > 0 ? sum[k] / total : 0);
            pixel[3] = 255;
        }
    }
}

bool WritePng(OutputFile& file, const std::uint8_t* picture, int width, int height, const std::uint8_t* palette,
              std::string& error) {
    return EncodePng(file, picture, width, height, palette, error);
}

bool WriteRgbaPng(OutputFile& file, const std::uint8_t* rgba, int width, int height, std::string& error) {
    return EncodePng(file, rgba, width, height, nullptr, error);
}

namespace {

int WriteGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    return static_cast<OutputFile*>(gif->UserData)->Write(data, static_cast<std::size_t>(length)) ? length : 0;
}

}  // namespace

GifEncoder::~GifEncoder() {
    if (gif_) EGifCloseFile(gif_, nullptr);
}

bool GifEncoder::Fail(int gifError) {
    if (error_.empty() && !file_->Failed()) {
        error_ = gifError == E_GIF_ERR_NOT_ENOUGH_MEM ? "not enough memory for the GIF '" + file_->Path() + "'"
                                                      : std::string("cannot encode GIF: ") + GifErrorString(gifError);
    }
    return false;
}

bool GifEncoder::Start(OutputFile& file, int width, int height, const std::uint8_t* palette) {
    file_ = &file;
    width_ = width;
    height_ = height;
    try {
        previous_.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    int error = 0;
    gif_ = EGifOpen(&file, WriteGifBytes, &error);
    if (!gif_) return Fail(error);
    EGifSetGifVersion(gif_, true);

    GifColorType colours[kPaletteEntries];
    for (int i = 0; i < kPaletteEntries; ++i) {
        colours[i].Red = WidenDacComponent(palette[3 * i]);
        colours[i].Green = WidenDacComponent(palette[3 * i + 1]);
        colours[i].Blue = WidenDacComponent(palette[3 * i + 2]);
    }
    ColorMapObject* map = GifMakeMapObject(kPaletteEntries, colours);
    if (!map) return Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    const int screen = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
    GifFreeMapObject(map);
    if (screen == GIF_ERROR) return Fail(gif_->Error);

    // Loop forever.
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        return Fail(gif_->Error);
    }
    return true;
}

bool GifEncoder::Add(const std::uint8_t* picture, int delay) {
    // The rectangle that holds every pixel that changed; at least one pixel.
    int top = 0, bottom = height_ - 1, left = 0, right = width_ - 1;
    if (!first_) {
        const auto rowChanged = [&](int y) {
            const std::size_t offset = static_cast<std::size_t>(y) * width_;
            return std::memcmp(picture + offset, previous_.data() + offset, static_cast<std::size_t>(width_)) != 0;
        };
        while (top < bottom && !rowChanged(top)) ++top;
        while (bottom > top && !rowChanged(bottom)) --bottom;
        const auto columnChanged = [&](int x) {
            for (int y = top; y <= bottom; ++y) {
                const std::size_t offset = static_cast<std::size_t>(y) * width_ + x;
                if (picture[offset] != previous_[offset]) return true;
            }
            return false;
        };
        while (left < right && !columnChanged(left)) ++left;
        while (right > left && !columnChanged(right)) --right;
    }
    first_ = false;

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, left, top, right - left + 1, bottom - top + 1, false, nullptr) == GIF_ERROR) {
        return Fail(gif_->Error);
    }
    for (int y = top; y <= bottom; ++y) {
        auto* row = const_cast<GifPixelType*>(picture + static_cast<std::size_t>(y) * width_ + left);
        if (EGifPutLine(gif_, row, right - left + 1) == GIF_ERROR) return Fail(gif_->Error);
    }
    std::memcpy(previous_.data(), picture, previous_.size());
    return true;
}

bool GifEncoder::Finish() {
    int error = 0;
    const int result = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    if (result == GIF_ERROR) return Fail(error);
    return !file_->Failed();
}

}  // namespace tunnel::media
