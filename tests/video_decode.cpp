#include "video_decode.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "page.h"

namespace tunnel::testing_support {

namespace {

std::string AvError(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

}  // namespace

Video Decode(const std::string& path, bool pictures) {
    Video video;
    AVFormatContext* format = nullptr;
    int result = avformat_open_input(&format, path.c_str(), nullptr, nullptr);
    if (result < 0) {
        video.error = path + ": " + AvError(result);
        return video;
    }
    const auto fail = [&](const std::string& what) {
        if (video.error.empty()) video.error = path + ": " + what;
    };
    if (avformat_find_stream_info(format, nullptr) < 0) fail("no stream information");
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (format->nb_streams != 1) fail(std::to_string(format->nb_streams) + " streams, not one");
    if (index < 0) {
        fail("no video stream");
        avformat_close_input(&format);
        return video;
    }
    AVStream* stream = format->streams[index];
    const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    AVCodecContext* codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, stream->codecpar);
    if (!decoder || avcodec_open2(codec, decoder, nullptr) != 0) fail("no decoder");
    video.codec = avcodec_get_name(stream->codecpar->codec_id);
    const char* profile = avcodec_profile_name(stream->codecpar->codec_id, stream->codecpar->profile);
    video.profile = profile ? profile : "";
    video.pixelFormat = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.timeBase = stream->time_base;
    video.averageRate = stream->avg_frame_rate;
    video.sampleAspect = stream->sample_aspect_ratio.num ? stream->sample_aspect_ratio : stream->codecpar->sample_aspect_ratio;
    video.streamDuration = stream->duration;
    video.duration = format->duration;
    video.colourSpace = stream->codecpar->color_space;
    video.colourRange = stream->codecpar->color_range;

    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* convert = nullptr;
    const auto receive = [&] {
        while (avcodec_receive_frame(codec, frame) == 0) {
            video.times.push_back(frame->best_effort_timestamp);
            if (pictures) {
                const auto source = static_cast<AVPixelFormat>(frame->format);
                if (!convert) {
                    convert = sws_getContext(frame->width, frame->height, source, frame->width, frame->height,
                                             AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                             nullptr, nullptr, nullptr);
                    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
                    sws_setColorspaceDetails(convert, bt709, frame->color_range == AVCOL_RANGE_JPEG, bt709, 1, 0,
                                             1 << 16, 1 << 16);
                }
                Bytes rgb(static_cast<std::size_t>(frame->width) * frame->height * 3);
                std::uint8_t* planes[1] = {rgb.data()};
                const int strides[1] = {frame->width * 3};
                sws_scale(convert, frame->data, frame->linesize, 0, frame->height, planes, strides);
                video.pictures.push_back(std::move(rgb));
            }
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) {
            if (avcodec_send_packet(codec, packet) != 0) fail("a packet that does not decode");
            receive();
        }
        av_packet_unref(packet);
    }
    avcodec_send_packet(codec, nullptr);
    receive();
    sws_freeContext(convert);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return video;
}

long CountPackets(const std::string& path) {
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return -1;
    const int index = avformat_find_stream_info(format, nullptr) < 0
                          ? -1
                          : av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    long packets = index < 0 ? -1 : 0;
    AVPacket* packet = av_packet_alloc();
    while (index >= 0 && av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == index) ++packets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return packets;
}

std::uint8_t IndexAt(const std::uint8_t* page, int scale, bool aspect, int x, int y) {
    const double rowHeight = scale * (aspect ? 1.2 : 1.0);
    const int row = static_cast<int>(std::floor((y + 0.5) / rowHeight));
    return page[static_cast<std::size_t>(row) * kPageWidth + x / scale];
}

std::string Difference(const Bytes& rgb, const std::uint8_t* page, const std::uint8_t* palette6, int scale,
                       bool aspect, int width, int height) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t index = IndexAt(page, scale, aspect, x, y);
            const std::uint8_t* got = &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
            for (int c = 0; c < 3; ++c) {
                const std::uint8_t component = palette6[3 * index + c];
                const auto expected = static_cast<std::uint8_t>((component << 2) | (component >> 4));
                if (got[c] != expected) {
                    return "pixel " + std::to_string(x) + ", " + std::to_string(y) + " component " +
                           std::to_string(c) + " is " + std::to_string(got[c]) + ", not " + std::to_string(expected);
                }
            }
        }
    }
    return "";
}

long long MatroskaDefaultDuration(const std::string& file) {
    const std::size_t at = file.find("\x23\xE3\x83");
    if (at == std::string::npos || at + 4 >= file.size()) return -1;
    const auto sizeByte = static_cast<unsigned char>(file[at + 3]);
    int length = 1;
    while (length <= 8 && !(sizeByte & (0x80 >> (length - 1)))) ++length;
    if (length != 1) return -1;  // what the muxer writes: a one-byte size
    const int size = sizeByte & 0x7F;
    long long value = 0;
    for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(file[at + 4 + i]);
    return value;
}

}  // namespace tunnel::testing_support
