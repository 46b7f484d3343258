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

std::optional<VideoContainer> ContainerOfName(const std::string& path) {
    if (EndsWith(path, ".mkv")) return VideoContainer::Matroska;
    if (EndsWith(path, ".mp4")) return VideoContainer::Mp4;
    return std::nullopt;
}

const char* EncoderName(const VideoSettings& settings) {
    if (settings.container == VideoContainer::Matroska) return "ffv1";
    return settings.quality == VideoQuality::Lossless ? "libx264rgb" : "libx264";
}

VideoEncoder::~VideoEncoder() { Free(); }

void VideoEncoder::Free() {
    if (!av_) return;
    log_.Forget();
    av_->sws_freeContext(convert_);
    convert_ = nullptr;
    av_->av_frame_free(&rgb_);
    av_->av_frame_free(&yuv_);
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

bool VideoEncoder::Start(OutputFile& file, const VideoSettings& settings) {
    file_ = &file;
    settings_ = settings;
    std::string error;
    av_ = LoadVideoLibraries(error);
    if (!av_) {
        error_ = error;
        return false;
    }
    const bool matroska = settings.container == VideoContainer::Matroska;
    const bool lossless = matroska || settings.quality == VideoQuality::Lossless;
    const char* encoderName = EncoderName(settings);
    const AVCodec* encoder = av_->avcodec_find_encoder_by_name(encoderName);
    if (!encoder) {
        error_ = std::string("FFmpeg's libraries here have no ") + encoderName + " encoder, which " +
                 (matroska ? ".mkv" : lossless ? ".mp4 --quality lossless" : ".mp4 --quality high") + " needs";
        return false;
    }
    const AVPixelFormat rgb = AV_PIX_FMT_BGR0;
    const AVPixelFormat yuv = settings.scale >= 2 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV444P;

    if (av_->avformat_alloc_output_context2(&format_, nullptr, matroska ? "matroska" : "mp4", nullptr) < 0 ||
        !format_) {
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
    codec_->width = settings.width;
    codec_->height = settings.height;
    codec_->time_base = frameTime;
    codec_->framerate = AVRational{settings.rate.numerator, settings.rate.denominator};
    codec_->sample_aspect_ratio = AVRational{1, 1};
    codec_->pix_fmt = lossless ? rgb : yuv;
    codec_->thread_count = settings.threads;
    codec_->color_primaries = AVCOL_PRI_BT709;
    if (lossless) {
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
    if (matroska) {
        // FFV1 version 3: a key frame about every second, for seeking (the muxer keeps an index
        // entry for each key frame until the end); checksummed slices encoded in parallel; the range
        // coder.
        codec_->gop_size = kKeyFrameEvery;
        codec_->slices = settings.width * settings.height > 640 * 480 ? 16 : 4;
        codec_->thread_type = FF_THREAD_SLICE;
        av_->av_dict_set(&options, "level", "3", 0);
        av_->av_dict_set(&options, "coder", "range_def", 0);
        av_->av_dict_set(&options, "context", "0", 0);
        av_->av_dict_set(&options, "slicecrc", "1", 0);
    } else if (lossless) {
        av_->av_dict_set(&options, "qp", "0", 0);
        av_->av_dict_set(&options, "preset", kPreset, 0);
    } else {
        av_->av_dict_set(&options, "crf", kHighQuality, 0);
        av_->av_dict_set(&options, "preset", kPreset, 0);
        av_->av_dict_set(&options, "tune", "animation", 0);
    }
    int result = 0;
    std::string printed;  // what the encoder printed itself
    {
        CapturedErrorOutput caught;
        result = av_->avcodec_open2(codec_, encoder, &options);
        if (result < 0) printed = caught.Take();
    }
    av_->av_dict_free(&options);
    if (result < 0) {
        // libx264 says nothing when a thread of its own cannot start; one of ours cannot either then.
        if (result == AVERROR(ENOMEM) || printed.find("malloc") != std::string::npos ||
            printed.find("memory") != std::string::npos || (printed.empty() && !ThreadsCanStart())) {
            error_ = "not enough memory for the " + std::string(encoderName) + " encoder at " +
                     std::to_string(settings.width) + "x" + std::to_string(settings.height) + " for '" + file.Path() +
                     "'";
            return false;
        }
        return Fail(std::string("cannot start the ") + encoderName + " encoder for", result, LastLine(printed));
    }
    result = av_->avcodec_parameters_from_context(stream_->codecpar, codec_);
    if (result < 0) return Fail("cannot start the video", result);
    stream_->time_base = frameTime;
    stream_->avg_frame_rate = codec_->framerate;

    auto* buffer = static_cast<unsigned char*>(av_->av_malloc(kIoBufferSize));
    if (!buffer) return Fail("not enough memory for the video", 0);
    format_->pb = av_->avio_alloc_context(buffer, kIoBufferSize, 1, file_, nullptr, WritePacket,
                                          file.Seekable() ? SeekPacket : nullptr);
    if (!format_->pb) {
        av_->av_free(buffer);
        return Fail("not enough memory for the video", 0);
    }
    if (!file.Seekable()) format_->pb->seekable = 0;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    result = av_->avformat_write_header(format_, nullptr);
    if (result < 0) return Fail("cannot write the video", result);
    headerWritten_ = true;

    rgb_->format = rgb;
    rgb_->width = settings.width;
    rgb_->height = settings.height;
    if ((result = av_->av_frame_get_buffer(rgb_, 0)) < 0) return Fail("not enough memory for the video", result);
    if (!lossless) {
        yuv_ = av_->av_frame_alloc();
        if (!yuv_) return Fail("not enough memory for the video", 0);
        yuv_->format = yuv;
        yuv_->width = settings.width;
        yuv_->height = settings.height;
        if ((result = av_->av_frame_get_buffer(yuv_, 0)) < 0) return Fail("not enough memory for the video", result);
        // BT.709 in limited range, from full-range RGB; in 4:2:0 the colour of each 2 x 2 block is
        // the average over that block alone, so at an even scale it is exactly its page pixel's.
        convert_ = av_->sws_getContext(settings.width, settings.height, rgb, settings.width, settings.height, yuv,
                                       SWS_AREA | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr,
                                       nullptr);
        if (!convert_) return Fail("cannot convert the pictures for", 0);
        log_.Watch(convert_);
        const int* bt709 = av_->sws_getCoefficients(SWS_CS_ITU709);
        av_->sws_setColorspaceDetails(convert_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
    }
    return true;
}

bool VideoEncoder::Add(const std::uint8_t* picture, const std::uint8_t* palette) {
    if (!error_.empty() || !codec_) return false;
    if (palette_.size() != kPaletteBytes || std::memcmp(palette_.data(), palette, kPaletteBytes) != 0) {
        palette_.assign(palette, palette + kPaletteBytes);
        for (int i = 0; i < kPaletteEntries; ++i) {
            const std::uint8_t bgr0[4] = {WidenDacComponent(palette[3 * i + 2]), WidenDacComponent(palette[3 * i + 1]),
                                          WidenDacComponent(palette[3 * i]), 0};
            std::memcpy(&colours_[i], bgr0, 4);
        }
    }
    int result = av_->av_frame_make_writable(rgb_);
    if (result < 0) return Fail("not enough memory for the video", result);
    const int width = settings_.width;
    for (int y = 0; y < settings_.height; ++y) {
        std::uint8_t* row = rgb_->data[0] + static_cast<std::ptrdiff_t>(y) * rgb_->linesize[0];
        const std::uint8_t* indices = picture + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) std::memcpy(row + 4 * x, &colours_[indices[x]], 4);
    }
    AVFrame* frame = rgb_;
    if (yuv_) {
        if ((result = av_->av_frame_make_writable(yuv_)) < 0) return Fail("not enough memory for the video", result);
        av_->sws_scale(convert_, rgb_->data, rgb_->linesize, 0, settings_.height, yuv_->data, yuv_->linesize);
        frame = yuv_;
    }
    frame->pts = frames_++;
    return Send(frame, {});
}

bool VideoEncoder::Send(AVFrame* frame, const std::function<void(long)>& framesLeft) {
    int result = av_->avcodec_send_frame(codec_, frame);
    if (result < 0) return Fail("cannot encode the video", result);
    while ((result = av_->avcodec_receive_packet(codec_, packet_)) == 0) {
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
    if (result != AVERROR(EAGAIN) && result != AVERROR_EOF) return Fail("cannot encode the video", result);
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
