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

PictureShape::PictureShape(Kind kind, PixelAspect aspect, Scaling scaling, int scale, int width, int height,
                           PictureBox box)
    : kind_(kind), aspect_(aspect), scaling_(scaling), scale_(scale), width_(width), height_(height), box_(box) {
    const int left = std::max(box.x, 0), top = std::max(box.y, 0);
    visible_ = {left, top, std::min(box.x + box.w, width) - left, std::min(box.y + box.h, height) - top};
    mixes_ = kind == Kind::Fitted && (box.w % kPageWidth != 0 || box.h % kPageHeight != 0);
    columns_.resize(static_cast<std::size_t>(box.w));
    for (int x = 0; x < box.w; ++x) columns_[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(SourceIndex(x, box.w, kPageWidth));
    rows_.resize(static_cast<std::size_t>(box.h));
    for (int y = 0; y < box.h; ++y) rows_[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(SourceIndex(y, box.h, kPageHeight));
}

PictureShape PictureShape::Page(PixelAspect aspect) {
    return PictureShape(Kind::Page, aspect, Scaling::Fit, 1, kPageWidth, kPageHeight, {0, 0, kPageWidth, kPageHeight});
}

PictureShape PictureShape::Scaled(int scale, PixelAspect aspect) {
    const int width = kPageWidth * scale;
    const int height = (aspect == PixelAspect::Monitor ? kAspectRows : kPageHeight) * scale;
    return PictureShape(Kind::Scaled, aspect, Scaling::Fit, scale, width, height, {0, 0, width, height});
}

namespace {

// The largest box of the page's shape within width x height, or (cover) the smallest that covers it.
PictureBox BoxOfShape(int width, int height, PixelAspect aspect, bool cover) {
    const Proportion shape = ProportionOf(aspect);
    const PictureBox across{0, 0, width, static_cast<int>(static_cast<long long>(width) * shape.down / shape.across)};
    const PictureBox down{0, 0, static_cast<int>(static_cast<long long>(height) * shape.across / shape.down), height};
    return (across.h > height) == cover ? across : down;
}

// The page's rows 200k pixels tall for the largest k that fits, its columns in its shape (800k/3
// in 4:3, rounded; 320k in square pixels), at least 320 of them; an empty box when none fits.
PictureBox IntegerBox(int width, int height, PixelAspect aspect) {
    for (int k = height / kPageHeight; k >= 1; --k) {
        const int columns = aspect == PixelAspect::Monitor ? static_cast<int>((800LL * k + 1) / 3) : kPageWidth * k;
        if (columns <= width && columns >= kPageWidth) return {0, 0, columns, kPageHeight * k};
    }
    return {};
}

}  // namespace

PictureShape PictureShape::Fitted(int width, int height, PixelAspect aspect, Scaling scaling) {
    PictureBox box = scaling == Scaling::Integer ? IntegerBox(width, height, aspect) : PictureBox{};
    if (box.w == 0) box = BoxOfShape(width, height, aspect, scaling == Scaling::Fill);
    // Centred, on even offsets: where colour is kept at half resolution, a pair of rows or columns
    // then never holds both a bar and the picture. A box larger than the picture is cropped alike.
    const auto offset = [](int room, int size) { return room >= size ? (room - size) / 2 & ~1 : -((size - room) / 2 & ~1); };
    box.x = offset(width, box.w);
    box.y = offset(height, box.h);
    return PictureShape(Kind::Fitted, aspect, scaling, 1, width, height, box);
}

// The bare page under the monitor's aspect is the one shape whose pixels are not square, and it
// becomes 320x240. The test must stay the same as the one in SampleAspect.
PictureShape PictureShape::WithSquarePixels() const {
    if (kind_ == Kind::Page && aspect_ == PixelAspect::Monitor) return Scaled(1, aspect_);
    return *this;
}

Fraction PictureShape::SampleAspect() const {
    // 320 columns of 5/6 over 200 rows are 4:3.
    if (kind_ == Kind::Page && aspect_ == PixelAspect::Monitor) return {5, 6};
    return {1, 1};
}

// x and the y of SourceRow count from the corner of the box, not of the picture, and are not
// checked against its size.
int PictureShape::SourceColumn(int x) const { return columns_[static_cast<std::size_t>(x)]; }
int PictureShape::SourceRow(int y) const { return rows_[static_cast<std::size_t>(y)]; }

void PictureShape::Draw(const std::uint8_t* page, std::uint8_t* picture) const {
    const PictureBox& in = visible_;
    const bool bars = in.w != width_ || in.h != height_;
    if (bars) std::memset(picture, 0, Size());
    const bool whole = in.w == box_.w;  // no column cropped
    const bool plain = whole && box_.w == kPageWidth;
    const int factor = whole && box_.w % kPageWidth == 0 ? box_.w / kPageWidth : 0;  // columns a page pixel, when even
    for (int y = in.y; y < in.y + in.h; ++y) {
        std::uint8_t* row = picture + static_cast<std::size_t>(y) * width_ + in.x;
        const int boxRow = y - box_.y;
        if (y > in.y && SourceRow(boxRow) == SourceRow(boxRow - 1)) {
            std::memcpy(row, row - width_, static_cast<std::size_t>(in.w));
            continue;
        }
        const std::uint8_t* source = page + SourceRow(boxRow) * kPageWidth;
        if (plain) {
            std::memcpy(row, source, kPageWidth);
        } else if (factor > 0) {
            for (int x = 0; x < kPageWidth; ++x) std::memset(row + x * factor, source[x], static_cast<std::size_t>(factor));
        } else {
            const std::uint16_t* columns = columns_.data() + (in.x - box_.x);
            for (int x = 0; x < in.w; ++x) row[x] = source[columns[x]];
        }
    }
}

namespace {

int WritePngBytes(spng_ctx*, void* user, void* data, std::size_t length) {
    // Any result but 0 makes the encoder stop. The reason for the failure stays in the OutputFile,
    // which EncodePng asks afterwards.
    return static_cast<OutputFile*>(user)->Write(data, length) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

namespace {

// The one PNG encoder: colour indices with their palette, or 8-bit red, green, blue pixels (3
// bytes each), or red, green, blue and alpha (4).
bool EncodePng(OutputFile& file, const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
               int channels, std::string& error) {
    spng_ctx* png = spng_ctx_new(SPNG_CTX_ENCODER);
    if (!png) {
        error = "not enough memory for the PNG encoder";
        return false;
    }
    const bool indexed = palette != nullptr;
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = 8;
    header.color_type = indexed ? SPNG_COLOR_TYPE_INDEXED
                        : channels == 4 ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                        : SPNG_COLOR_TYPE_TRUECOLOR;
    // The encoder checks this length against the header, so it must be exact: 320x200 takes 64000
    // bytes as indices and 192000 as RGB. With a palette, channels plays no part.
    const std::size_t bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(indexed ? 1 : channels);
    // From here on a step runs only while result is 0, so the first error is the one reported and
    // the context is freed on every path.
    int result = spng_set_png_stream(png, WritePngBytes, &file);
    if (result == 0) result = spng_set_ihdr(png, &header);
    if (indexed) {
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
    } else if (channels == 3) {
        // An enlarged frame: its rows repeat the row above, which the "up" filter turns into zeros,
        // and runs of one colour, which run-length matches find.
        if (result == 0) result = spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_FILTER_CHOICE_UP);
        if (result == 0) result = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 1);
        if (result == 0) result = spng_set_option(png, SPNG_IMG_COMPRESSION_STRATEGY, Z_RLE);
    } else {
        // Averaged pixels (the icons) are magnitudes, and small and written once: the encoder's own
        // choice of filters, at zlib's best.
        if (result == 0) result = spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, 9);
    }
    // SPNG_FMT_PNG says that the pixels are laid out as the header describes them, and finalizing
    // writes the closing chunk as well.
    if (result == 0) result = spng_encode_image(png, pixels, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    spng_ctx_free(png);
    // When the file itself failed, error is left as it was: file.Error() has the real cause, and
    // the encoder knows only that writing stopped.
    if (result != 0 && !file.Failed()) {
        error = result == SPNG_EMEM || result == SPNG_EZLIB_INIT
                    ? "not enough memory for the PNG '" + file.Path() + "'"
                    : std::string("cannot encode PNG: ") + spng_strerror(result);
    }
    return result == 0 && !file.Failed();
}

// sRGB's 8-bit values and the light they stand for.
double Light(std::uint8_t value) {
    // Averages have to be made of light, not of stored values: a pixel half black and half white
    // has light 0.5, which Value turns into 188, where averaging the bytes would give the darker
    // 128.
    const double v = value / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

std::uint8_t Value(double light) {
    const double v = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    // The clamp takes up sums that floating-point error has pushed slightly past 1, which would
    // otherwise wrap round in the byte.
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// How much of page pixels first..last each picture pixel of [from, to) covers, along one side.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

// From 1.5 to 3.25 gives first 1 and the weights 0.5, 1 and 0.25. Parts outside the page are
// clamped away; a stretch wholly outside gets no weights or a single 0, and first still names a
// page pixel.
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

// Each picture pixel is the mean light of the stretch of page under it, every page pixel counting
// by the area covered. The palette is turned into light once, before the loops.
void DrawAveraged(const std::uint8_t* page, const std::uint8_t* palette, const PageArea& area, int width, int height,
                  std::uint8_t* rgba) {
    double light[kPaletteEntries][3];
    for (int i = 0; i < kPaletteEntries; ++i) {
        for (int c = 0; c < 3; ++c) light[i][c] = Light(WidenDacComponent(palette[3 * i + c]));
    }
    // The column spans are the same for every picture row, so they are worked out once; the row
    // span is made anew for each row.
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
                    // The overlap across times the overlap down is the area of this page pixel
                    // that the picture pixel covers.
                    const double weight = rows.weights[r] * span.weights[c];
                    for (int k = 0; k < 3; ++k) sum[k] += weight * light[row[c]][k];
                    total += weight;
                }
            }
            std::uint8_t* pixel = rgba + 4 * (static_cast<std::size_t>(y) * width + x);
            // Dividing by the area found, not the area asked for, keeps a pixel that hangs over
            // the page's edge from darkening. One wholly outside has total 0 and becomes black,
            // still opaque.
            for (int k = 0; k < 3; ++k) pixel[k] = Value(total > 0 ? sum[k] / total : 0);
            pixel[3] = 255;
        }
    }
}

// With a palette, pixels holds one index each; with nullptr it holds three bytes of red, green and
// blue.
bool WritePng(OutputFile& file, const std::uint8_t* pixels, int width, int height, const std::uint8_t* palette,
              std::string& error) {
    return EncodePng(file, pixels, width, height, palette, 3, error);
}

bool WriteRgbaPng(OutputFile& file, const std::uint8_t* rgba, int width, int height, std::string& error) {
    return EncodePng(file, rgba, width, height, nullptr, 4, error);
}

namespace {

int WriteGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    // giflib takes any count other than length as a failed write.
    return static_cast<OutputFile*>(gif->UserData)->Write(data, static_cast<std::size_t>(length)) ? length : 0;
}

}  // namespace

GifEncoder::~GifEncoder() {
    // Reached with gif_ set when Finish was not called. Closing still writes the end mark through
    // the OutputFile, so that file must outlive the encoder.
    if (gif_) EGifCloseFile(gif_, nullptr);
}

bool GifEncoder::Fail(int gifError) {
    // Keeps the first error, and none when the file has failed, since giflib could then report
    // only that a write went wrong. The result is false so that callers can return it directly.
    if (error_.empty() && !file_->Failed()) {
        error_ = gifError == E_GIF_ERR_NOT_ENOUGH_MEM ? "not enough memory for the GIF '" + file_->Path() + "'"
                                                      : std::string("cannot encode GIF: ") + GifErrorString(gifError);
    }
    return false;
}

std::uint8_t GifAspectByte(Fraction sampleAspect) {
    if (sampleAspect.numerator == sampleAspect.denominator) return 0;
    // (byte + 15) / 64 = width / height, to the nearest byte of 1..255.
    const long long byte = (128 * sampleAspect.numerator + sampleAspect.denominator) / (2 * sampleAspect.denominator) - 15;
    return static_cast<std::uint8_t>(byte < 1 ? 1 : byte > 255 ? 255 : byte);
}

bool GifEncoder::Start(OutputFile& file, int width, int height, const std::uint8_t* palette, Fraction sampleAspect) {
    file_ = &file;
    width_ = width;
    height_ = height;
    try {
        previous_.assign(static_cast<std::size_t>(width) * height, 0);
        rectangle_.assign(static_cast<std::size_t>(width), 0);
    } catch (const std::bad_alloc&) {
        return Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    }
    int error = 0;
    gif_ = EGifOpen(&file, WriteGifBytes, &error);
    if (!gif_) return Fail(error);
    // The extensions written below exist only in the later GIF version, and both this and the
    // aspect byte must be set before the screen descriptor goes out.
    EGifSetGifVersion(gif_, true);
    gif_->AspectByte = GifAspectByte(sampleAspect);

    GifColorType colours[kPaletteEntries];
    for (int i = 0; i < kPaletteEntries; ++i) {
        colours[i].Red = WidenDacComponent(palette[3 * i]);
        colours[i].Green = WidenDacComponent(palette[3 * i + 1]);
        colours[i].Blue = WidenDacComponent(palette[3 * i + 2]);
    }
    ColorMapObject* map = GifMakeMapObject(kPaletteEntries, colours);
    if (!map) return Fail(E_GIF_ERR_NOT_ENOUGH_MEM);
    const int screen = EGifPutScreenDesc(gif_, width, height, 8, 0, map);
    // giflib keeps its own copy of the map, so this one is freed whether or not the call worked.
    GifFreeMapObject(map);
    if (screen == GIF_ERROR) return Fail(gif_->Error);

    // Loop forever.
    static const GifByteType kApplication[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType kLoop[] = {1, 0, 0};
    // The loop extension belongs after the screen descriptor and before the first frame. A failure
    // here leaves gif_ open for the destructor to close.
    if (EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof kApplication, kApplication) == GIF_ERROR ||
        EGifPutExtensionBlock(gif_, sizeof kLoop, kLoop) == GIF_ERROR || EGifPutExtensionTrailer(gif_) == GIF_ERROR) {
        return Fail(gif_->Error);
    }
    return true;
}

// Writes one frame, shown for delay hundredths of a second, as the smallest rectangle that covers
// the changes. The first frame is written whole. When nothing has changed the searches end at the
// bottom right pixel, and that 1x1 frame still carries its delay.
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
        // Rows outside top..bottom are known to be unchanged, so only those between are searched.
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
    const int columns = right - left + 1;
    // A transparent index: one that no pixel of the rectangle has, so that a pixel that has not
    // changed can be left out of the picture (it stays on the screen, from the picture before).
    int transparent = NO_TRANSPARENT_COLOR;
    // The first frame has no picture before it to show through. Later, if the rectangle uses all
    // 256 indices, none is left to be transparent and its rows are written as they are.
    if (!first_) {
        bool used[256] = {};
        for (int y = top; y <= bottom; ++y) {
            const std::uint8_t* row = picture + static_cast<std::size_t>(y) * width_ + left;
            for (int x = 0; x < columns; ++x) used[row[x]] = true;
        }
        for (int i = 255; i >= 0 && transparent == NO_TRANSPARENT_COLOR; --i) {
            if (!used[i]) transparent = i;
        }
    }
    first_ = false;

    GraphicsControlBlock control{};
    // The picture before must stay on the screen, since the pixels outside the rectangle and the
    // transparent ones rely on it.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = transparent;
    GifByteType extension[4];
    const std::size_t length = EGifGCBToExtension(&control, extension);
    // The nullptr passed for the frame's colour map makes it use the palette given to Start, which
    // therefore holds for the whole animation.
    if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR ||
        EGifPutImageDesc(gif_, left, top, columns, bottom - top + 1, false, nullptr) == GIF_ERROR) {
        return Fail(gif_->Error);
    }
    for (int y = top; y <= bottom; ++y) {
        const std::size_t offset = static_cast<std::size_t>(y) * width_ + left;
        const std::uint8_t* row = picture + offset;
        const std::uint8_t* before = previous_.data() + offset;
        std::uint8_t* stored = rectangle_.data();
        if (transparent == NO_TRANSPARENT_COLOR) {
            std::memcpy(stored, row, static_cast<std::size_t>(columns));
        } else {
            // A run of one colour none of whose pixels changed is transparent. LZW codes a long
            // run of one index in few codes, whichever index it is: a run that has changed in part
            // is kept whole, since turning some of its pixels transparent would break it.
            for (int x = 0; x < columns;) {
                int end = x;
                bool unchanged = true;
                // With row 5 5 5 7 7 over 5 5 5 7 2, the 5s become transparent and both 7s are
                // written. The run takes in at least pixel x, so the loop moves on each time.
                for (; end < columns && row[end] == row[x]; ++end) unchanged = unchanged && row[end] == before[end];
                std::memset(stored + x, unchanged ? transparent : row[x], static_cast<std::size_t>(end - x));
                x = end;
            }
        }
        if (EGifPutLine(gif_, stored, columns) == GIF_ERROR) return Fail(gif_->Error);
    }
    // Remembers the full picture, not the rectangle with its transparent index, because the next
    // frame is compared with what the screen shows.
    std::memcpy(previous_.data(), picture, previous_.size());
    return true;
}

bool GifEncoder::Finish() {
    int error = 0;
    const int result = EGifCloseFile(gif_, &error);
    // Stops the destructor from closing the encoder a second time. The OutputFile may still hold
    // buffered bytes, and closing or committing it is left to the caller.
    gif_ = nullptr;
    if (result == GIF_ERROR) return Fail(error);
    return !file_->Failed();
}

}  // namespace tunnel::media
