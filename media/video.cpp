#include "video.h"

#include <pthread.h>

#include <cctype>
#include <cstring>

#include "captured_error_output.h"
#include "vga_mode.h"
#include "video_libraries.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace tunnel::media {

namespace {

constexpr int kIoBufferSize = 1 << 16;

// H.264 "high": constant quality that shows no loss on these flat-shaded pictures, tuned for flat
// areas and sharp edges.
constexpr const char* kHighQuality = "18";
constexpr const char* kPreset = "medium";
constexpr int kKeyFrameEvery = 70;
// VP9 "high": libvpx's constant quality (0..63) at which these flat pictures show no loss, and its
// speed (cpu-used).
constexpr const char* kVp9HighQuality = "20";
constexpr const char* kVp9Speed = "4";
constexpr int kVp9KeyFrameEvery = 240;
// WebP: libwebp's method (0..6) for the lossless frames.
constexpr const char* kWebPEffort = "4";

int WritePacket(void* opaque, std::uint8_t* data, int size) {
    return static_cast<OutputFile*>(opaque)->Write(data, static_cast<std::size_t>(size)) ? size : AVERROR(EIO);
}

std::int64_t SeekPacket(void* opaque, std::int64_t offset, int whence) {
    auto* file = static_cast<OutputFile*>(opaque);
    if (whence & AVSEEK_SIZE) {
        const std::int64_t size = file->Size();
        return size >= 0 ? size : AVERROR(EIO);
    }
    const std::int64_t position = file->Seek(offset, whence & ~AVSEEK_FORCE);
    return position >= 0 ? position : AVERROR(EIO);
}

// Whether a thread with the usual stack can be started now: not when the address space is used up.
bool ThreadsCanStart() {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, [](void*) -> void* { return nullptr; }, nullptr) != 0) return false;
    pthread_join(thread, nullptr);
    return true;
}

// The last line of what a library printed, without its own prefix ("x264 [error]: "), or "".
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    text.erase(0, text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
    const std::size_t prefix = text.find("]: ");
    if (prefix != std::string::npos) text.erase(0, prefix + 3);
    return text;
}

bool EndsWith(const std::string& text, const char* end) {
    const std::size_t length = std::strlen(end);
    if (text.size() < length) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - length + i])) != end[i]) return false;
    }
    return true;
}

}  // namespace

namespace {

struct Kind {
    VideoContainer container;
    const char* ending;
    const char* format;  // FFmpeg's muxer
};

constexpr Kind kKinds[] = {
    {VideoContainer::Matroska, ".mkv", "matroska"}, {VideoContainer::Mp4, ".mp4", "mp4"},
    {VideoContainer::WebM, ".webm", "webm"},        {VideoContainer::QuickTime, ".mov", "mov"},
    {VideoContainer::Apng, ".apng", "apng"},        {VideoContainer::WebP, ".webp", "webp"},
};

const Kind& KindOf(VideoContainer container) {
    for (const Kind& kind : kKinds) {
        if (kind.container == container) return kind;
    }
    return kKinds[0];
}

}  // namespace

std::optional<VideoContainer> ContainerOfName(const std::string& path) {
    for (const Kind& kind : kKinds) {
        if (EndsWith(path, kind.ending)) return kind.container;
    }
    return std::nullopt;
}

const char* EndingOf(VideoContainer container) { return KindOf(container).ending; }

std::string EndingsOf(bool (*which)(VideoContainer)) {
    std::vector<const char*> endings;
    for (const Kind& kind : kKinds) {
        if (which(kind.container)) endings.push_back(kind.ending);
    }
    std::string list;
    for (std::size_t i = 0; i < endings.size(); ++i) {
        list += (i == 0 ? "" : i + 1 == endings.size() ? " and " : ", ") + std::string(endings[i]);
    }
    return list;
}

bool IsAnimation(VideoContainer container) {
    return container == VideoContainer::Apng || container == VideoContainer::WebP;
}

bool HasQualityChoice(VideoContainer container) {
    return container == VideoContainer::Mp4 || container == VideoContainer::WebM;
}

VideoQuality QualityOf(VideoContainer container, VideoQuality asked) {
    if (HasQualityChoice(container)) return asked;
    return container == VideoContainer::QuickTime ? VideoQuality::High : VideoQuality::Lossless;
}

bool Streams(VideoContainer container) {
    return container == VideoContainer::Matroska || container == VideoContainer::WebM;
}

const char* EncoderName(const VideoSettings& settings) {
    const bool lossless = QualityOf(settings.container, settings.quality) == VideoQuality::Lossless;
    switch (settings.container) {
    case VideoContainer::Matroska: return "ffv1";
    case VideoContainer::Mp4: return lossless ? "libx264rgb" : "libx264";
    case VideoContainer::WebM: return "libvpx-vp9";
    case VideoContainer::QuickTime: return "prores_ks";
    case VideoContainer::Apng: return "apng";
    case VideoContainer::WebP: return "libwebp_anim";
    }
    return "";
}

bool HalvesColour(const VideoSettings& settings) {
    // Only where each 2 x 2 block of the picture lies within one page pixel, but for its edges.
    return HasQualityChoice(settings.container) && QualityOf(settings.container, settings.quality) == VideoQuality::High &&
           settings.shape.WholeColumns() >= 2 && settings.shape.WholeRows() >= 2;
}

PictureShape ShapeIn(VideoContainer container, const PictureShape& shape) {
    return IsAnimation(container) ? shape.WithSquarePixels() : shape;
}

VideoEncoder::~VideoEncoder() { Free(); }

void VideoEncoder::Free() {
    if (!av_) return;
    log_.Forget();
    av_->sws_freeContext(convert_);
    convert_ = nullptr;
    av_->av_frame_free(&rgb_);
    av_->av_frame_free(&coded_);
    av_->av_packet_free(&packet_);
    av_->avcodec_free_context(&codec_);
    if (format_) {
        if (format_->pb) {
            av_->av_free(format_->pb->buffer);
            format_->pb->buffer = nullptr;
            av_->avio_context_free(&format_->pb);
        }
        av_->avformat_free_context(format_);
        format_ = nullptr;
    }
    stream_ = nullptr;
}

bool VideoEncoder::Fail(const std::string& what, int error, const std::string& printed) {
    if (!error_.empty()) return false;
    if (file_ && file_->Failed()) {
        error_ = file_->Error();
        return false;
    }
    std::string logged = log_.TakeError();
    if (logged.empty()) logged = printed;
    error_ = what + " '" + (file_ ? file_->Path() : std::string()) + "'";
    if (error != 0 && av_) error_ += ": " + av_->ErrorText(error);
    if (!logged.empty()) error_ += " (" + logged + ")";
    return false;
}

namespace {

// What the container's codec is given and how it is set up.
struct Codec {
    AVPixelFormat drawn;  // what the pictures are drawn in: BGR0 by the renderer, or PAL8
    AVPixelFormat coded;  // what the encoder takes
    bool rgb;             // coded as RGB (or the palette's colours), not as YUV
};

Codec CodecOf(const VideoSettings& settings) {
    const bool lossless = QualityOf(settings.container, settings.quality) == VideoQuality::Lossless;
    const AVPixelFormat yuv = HalvesColour(settings) ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;
    switch (settings.container) {
    case VideoContainer::Matroska: return {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR0, true};
    case VideoContainer::Mp4: return lossless ? Codec{AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR0, true} : Codec{AV_PIX_FMT_BGR0, yuv, false};
    // VP9 profile 1: RGB as planes, or YUV 4:4:4; profile 0: 4:2:0.
    case VideoContainer::WebM: return lossless ? Codec{AV_PIX_FMT_BGR0, AV_PIX_FMT_GBRP, true} : Codec{AV_PIX_FMT_BGR0, yuv, false};
    // ProRes 4444: 10-bit 4:4:4, always.
    case VideoContainer::QuickTime: return {AV_PIX_FMT_BGR0, AV_PIX_FMT_YUV444P10, false};
    case VideoContainer::Apng: return {AV_PIX_FMT_PAL8, AV_PIX_FMT_PAL8, true};
    // libwebp takes the pixels as 32-bit ARGB words (BGRA in memory here), with their alpha.
    case VideoContainer::WebP: return {AV_PIX_FMT_RGB32, AV_PIX_FMT_RGB32, true};
    }
    return {AV_PIX_FMT_BGR0, AV_PIX_FMT_BGR0, true};
}

std::string NeededBy(const VideoSettings& settings) {
    std::string what = EndingOf(settings.container);
    if (HasQualityChoice(settings.container)) {
        what += settings.quality == VideoQuality::Lossless ? " --quality lossless" : " --quality high";
    }
    return what;
}

// What the libraries are loaded for, as a message says it: an animation by its kind and name, or
// "" for video.
std::string LoadedFor(VideoContainer container, const std::string& path) {
    if (container == VideoContainer::WebP) return "the animated WebP '" + path + "'";
    if (container == VideoContainer::Apng) return "the animated PNG '" + path + "'";
    return "";
}

}  // namespace

bool VideoEncoder::Start(OutputFile& file, const VideoSettings& asked) {
    file_ = &file;
    settings_ = asked;
    settings_.quality = QualityOf(asked.container, asked.quality);
    settings_.shape = ShapeIn(asked.container, asked.shape);
    const VideoSettings& settings = settings_;
    std::string error;
    const VideoContainer container = settings.container;
    av_ = LoadVideoLibraries(error, LoadedFor(container, file.Path()));
    if (!av_) {
        error_ = error;
        return false;
    }
    const char* encoderName = EncoderName(settings);
    const AVCodec* encoder = av_->avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        error_ = std::string("FFmpeg's libraries here have no ") + encoderName + " encoder, which " + NeededBy(settings) +
                 " needs";
        return false;
    }
    if (settings.container == VideoContainer::Apng && !file.Seekable()) {
        // Its muxer writes the number of frames into the header at the end.
        error_ = "cannot write '" + file.Path() + "' as it goes: an animated PNG needs going back to its start";
        return false;
    }
    const Codec codec = CodecOf(settings);
    const int width = settings.shape.Width();
    const int height = settings.shape.Height();

    if (av_->avformat_alloc_output_context2(&format_, nullptr, KindOf(container).format, nullptr) < 0 || !format_) {
        return Fail("cannot start the video", 0);
    }
    stream_ = av_->avformat_new_stream(format_, nullptr);
    codec_ = av_->avcodec_alloc_context3(encoder);
    rgb_ = av_->av_frame_alloc();
    packet_ = av_->av_packet_alloc();
    if (!stream_ || !codec_ || !rgb_ || !packet_) return Fail("not enough memory for the video", 0);
    log_.Watch(format_);
    log_.Watch(codec_);

    const AVRational frameTime{settings.rate.denominator, settings.rate.numerator};
    const Fraction aspect = settings.shape.SampleAspect();
    codec_->width = width;
    codec_->height = height;
    codec_->time_base = frameTime;
    codec_->framerate = AVRational{settings.rate.numerator, settings.rate.denominator};
    codec_->sample_aspect_ratio = AVRational{static_cast<int>(aspect.numerator), static_cast<int>(aspect.denominator)};
    codec_->pix_fmt = codec.coded;
    codec_->thread_count = settings.threads;
    codec_->color_primaries = AVCOL_PRI_BT709;
    if (codec.rgb) {
        codec_->colorspace = AVCOL_SPC_RGB;
        codec_->color_range = AVCOL_RANGE_JPEG;
        codec_->color_trc = AVCOL_TRC_IEC61966_2_1;
    } else {
        codec_->colorspace = AVCOL_SPC_BT709;
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->color_trc = AVCOL_TRC_BT709;
    }
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;
    AVDictionary* muxerOptions = nullptr;
    const bool lossless = settings.quality == VideoQuality::Lossless;
    switch (container) {
    case VideoContainer::Matroska:
        // FFV1 version 3: a key frame about every second, for seeking (the muxer keeps an index
        // entry for each key frame until the end); checksummed slices encoded in parallel; the
        // range coder.
        codec_->gop_size = kKeyFrameEvery;
        codec_->slices = width * height > 640 * 480 ? 16 : 4;
        codec_->thread_type = FF_THREAD_SLICE;
        av_->av_dict_set(&options, "level", "3", 0);
        av_->av_dict_set(&options, "coder", "range_def", 0);
        av_->av_dict_set(&options, "context", "0", 0);
        av_->av_dict_set(&options, "slicecrc", "1", 0);
        break;
    case VideoContainer::Mp4:
        if (lossless) {
            av_->av_dict_set(&options, "qp", "0", 0);
            av_->av_dict_set(&options, "preset", kPreset, 0);
        } else {
            av_->av_dict_set(&options, "crf", kHighQuality, 0);
            av_->av_dict_set(&options, "preset", kPreset, 0);
            av_->av_dict_set(&options, "tune", "animation", 0);
        }
        break;
    case VideoContainer::WebM:
        // Constant quality (no bit rate), rows encoded in parallel, libvpx's "good" deadline at its
        // speed 4 (5 took as long; the real-time deadline was twice as fast, for files 75 % larger
        // at the same quality); a key frame every few seconds.
        codec_->gop_size = kVp9KeyFrameEvery;
        av_->av_dict_set(&options, "deadline", "good", 0);
        av_->av_dict_set(&options, "cpu-used", kVp9Speed, 0);
        av_->av_dict_set(&options, "row-mt", "1", 0);
        av_->av_dict_set(&options, "tile-columns", "2", 0);
        if (lossless) {
            av_->av_dict_set(&options, "lossless", "1", 0);
        } else {
            av_->av_dict_set(&options, "crf", kVp9HighQuality, 0);
            av_->av_dict_set(&options, "b", "0", 0);
        }
        break;
    case VideoContainer::QuickTime:
        // ProRes 4444 (prores_ks's profile 4), as editors take it.
        av_->av_dict_set(&options, "profile", "4444", 0);
        av_->av_dict_set(&options, "vendor", "apl0", 0);
        break;
    case VideoContainer::Apng:
        // Looping forever. Colour indices are not magnitudes: filtering them only costs time, as for
        // the PNGs (pictures.cpp).
        av_->av_dict_set(&muxerOptions, "plays", "0", 0);
        av_->av_dict_set(&options, "pred", "none", 0);
        break;
    case VideoContainer::WebP:
        av_->av_dict_set(&options, "lossless", "1", 0);
        av_->av_dict_set(&options, "compression_level", kWebPEffort, 0);
        av_->av_dict_set(&muxerOptions, "loop", "0", 0);
        break;
    }
    encoderName_ = encoderName;
    printsItself_ = std::strcmp(encoderName, "libx264") == 0;
    std::string printed;  // what the encoder printed itself
    int result = Caught([&] { return av_->avcodec_open2(codec_, encoder, &options); }, printed, true);
    av_->av_dict_free(&options);
    if (result < 0) {
        av_->av_dict_free(&muxerOptions);
        if (RanShort(result, printed)) return false;
        return Fail(std::string("cannot start the ") + encoderName + " encoder for", result, LastLine(printed));
    }
    result = av_->avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (result < 0) {
        av_->av_dict_free(&muxerOptions);
        return Fail("cannot start the video", result);
    }
    stream_->time_base = frameTime;
    stream_->avg_frame_rate = codec_->framerate;
    stream_->sample_aspect_ratio = codec_->sample_aspect_ratio;

    auto* buffer = static_cast<unsigned char*>(av_->av_malloc(kIoBufferSize));
    if (!buffer) {
        av_->av_dict_free(&muxerOptions);
        return Fail("not enough memory for the video", 0);
    }
    format_->pb = av_->avio_alloc_context(buffer, kIoBufferSize, 1, file_, nullptr, WritePacket,
                                          file.Seekable() ? SeekPacket : nullptr);
    if (!format_->pb) {
        av_->av_free(buffer);
        av_->av_dict_free(&muxerOptions);
        return Fail("not enough memory for the video", 0);
    }
    if (!file.Seekable()) format_->pb->seekable = 0;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    result = av_->avformat_write_header(format_, &muxerOptions);
    av_->av_dict_free(&muxerOptions);
    if (result < 0) return Fail("cannot write the video", result);
    headerWritten_ = true;

    rgb_->format = codec.drawn;
    rgb_->width = width;
    rgb_->height = height;
    if ((result = av_->av_frame_get_buffer(rgb_, 0)) < 0) return Fail("not enough memory for the video", result);
    try {
        if (codec.drawn != AV_PIX_FMT_PAL8) renderer_.emplace(settings.shape, PixelLayout::Bgra);
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the video", 0);
    }
    if (codec.coded != codec.drawn) {
        coded_ = av_->av_frame_alloc();
        if (!coded_) return Fail("not enough memory for the video", 0);
        coded_->format = codec.coded;
        coded_->width = width;
        coded_->height = height;
        if ((result = av_->av_frame_get_buffer(coded_, 0)) < 0) return Fail("not enough memory for the video", result);
        // Into YUV: BT.709 in limited range, from full-range RGB; in 4:2:0 the colour of each 2 x 2
        // block is the average over that block alone, so at an even scale it is exactly its page
        // pixel's. Into planar RGB: the same values, rearranged.
        convert_ = av_->sws_getContext(width, height, codec.drawn, width, height, codec.coded,
                                       SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
        if (!convert_) return Fail("cannot convert the pictures for", 0);
        log_.Watch(convert_);
        if (!codec.rgb) {
            const int* bt709 = av_->sws_getCoefficients(SWS_CS_ITU709);
            av_->sws_setColorspaceDetails(convert_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
    }
    return true;
}

bool VideoEncoder::Add(const std::uint8_t* page, const std::uint8_t* palette) {
    if (!error_.empty() || !codec_) return false;
    int result = av_->av_frame_make_writable(rgb_);
    if (result < 0) return Fail("not enough memory for the video", result);
    if (renderer_) {
        renderer_->Draw(page, palette, rgb_->data[0], rgb_->linesize[0]);
    } else {
        // The palette's indices, row by row, and the palette as 32-bit ARGB words.
        const PictureShape& shape = settings_.shape;
        if (static_cast<std::size_t>(rgb_->linesize[0]) == static_cast<std::size_t>(shape.Width())) {
            shape.Draw(page, rgb_->data[0]);
        } else {
            indices_.resize(shape.Size());
            shape.Draw(page, indices_.data());
            for (int y = 0; y < shape.Height(); ++y) {
                std::memcpy(rgb_->data[0] + static_cast<std::ptrdiff_t>(y) * rgb_->linesize[0],
                            indices_.data() + static_cast<std::size_t>(y) * shape.Width(), static_cast<std::size_t>(shape.Width()));
            }
        }
        auto* colours = reinterpret_cast<std::uint32_t*>(rgb_->data[1]);
        for (int i = 0; i < kPaletteEntries; ++i) {
            colours[i] = 0xFF000000u | static_cast<std::uint32_t>(WidenDacComponent(palette[3 * i])) << 16 |
                         static_cast<std::uint32_t>(WidenDacComponent(palette[3 * i + 1])) << 8 |
                         WidenDacComponent(palette[3 * i + 2]);
        }
    }
    AVFrame* frame = rgb_;
    if (coded_) {
        if ((result = av_->av_frame_make_writable(coded_)) < 0) return Fail("not enough memory for the video", result);
        av_->sws_scale(convert_, rgb_->data, rgb_->linesize, 0, settings_.shape.Height(), coded_->data, coded_->linesize);
        frame = coded_;
    }
    frame->pts = frames_++;
    return Send(frame, {});
}

int VideoEncoder::Caught(const std::function<int()>& call, std::string& printed, bool always) {
    if (!always && !printsItself_) return call();
    CapturedErrorOutput caught;
    const int result = call();
    if (result < 0 && result != AVERROR(EAGAIN) && result != AVERROR_EOF) {
        printed = caught.Take();
    } else {
        caught.Release();
    }
    return result;
}

bool VideoEncoder::RanShort(int result, const std::string& printed) {
    // libx264 says nothing when a thread of its own cannot start; one of ours cannot either then.
    if (result == AVERROR(ENOMEM) || printed.find("malloc") != std::string::npos ||
        printed.find("memory") != std::string::npos || (printed.empty() && !ThreadsCanStart())) {
        if (error_.empty()) {
            error_ = "not enough memory for the " + encoderName_ + " encoder at " + settings_.shape.SizeText() + " for '" +
                     file_->Path() + "'";
        }
        return true;
    }
    return false;
}

bool VideoEncoder::FailEncoding(int result, const std::string& printed) {
    if (RanShort(result, printed)) return false;
    return Fail("cannot encode the video", result, LastLine(printed));
}

bool VideoEncoder::Send(AVFrame* frame, const std::function<void(long)>& framesLeft) {
    std::string printed;
    int result = Caught([&] { return av_->avcodec_send_frame(codec_, frame); }, printed);
    if (result < 0) return FailEncoding(result, printed);
    while ((result = Caught([&] { return av_->avcodec_receive_packet(codec_, packet_); }, printed)) == 0) {
        packet_->duration = 1;  // every picture lasts one frame of the rate
        av_->av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
        packet_->stream_index = stream_->index;
        result = av_->av_interleaved_write_frame(format_, packet_);
        if (result < 0) return Fail("cannot write the video", result);
        ++written_;
        if (framesLeft) framesLeft(frames_ - written_);
        // A flush can take seconds of encoding: an interrupt does not wait for it.
        if (file_->Interrupted()) return Fail("cannot write the video", AVERROR(EINTR));
    }
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) return FailEncoding(result, printed);
    return !file_->Failed() || Fail("", 0);
}

bool VideoEncoder::Finish(const std::function<void(long)>& framesLeft) {
    if (!error_.empty() || !codec_ || !headerWritten_) return false;
    if (!Send(nullptr, framesLeft)) return false;
    const int result = av_->av_write_trailer(format_);
    if (result < 0) return Fail("cannot write the video", result);
    av_->avio_flush(format_->pb);
    if (file_->Failed()) return Fail("", 0);
    Free();
    return true;
}

}  // namespace tunnel::media
