// FFmpeg's libraries, loaded when a video, an animated PNG or an animated WebP is first asked for:
// libavcodec encodes them all (the WebP through libwebp), libavformat writes their files.
//
// They are large (with what they pull in, over a hundred shared libraries: about 40 ms to load and
// 25 MB resident), so a run that writes no video, or a program that never records one, does not
// load them at all. The functions are taken by name from the versions whose headers this was built
// with.
#pragma once

#include <string>

#include "library_log.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

namespace tunnel::media {

#define TUNNEL_AVUTIL_FUNCTIONS(X)                                                                                    \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer) X(av_frame_make_writable) X(av_dict_set) X(av_dict_free) \
    X(av_strerror) X(av_log_set_callback) X(av_log_format_line2) X(av_malloc) X(av_free) X(av_rescale_q)
#define TUNNEL_AVCODEC_FUNCTIONS(X)                                                                             \
    X(avcodec_find_encoder_by_name) X(avcodec_alloc_context3) X(avcodec_open2) X(avcodec_free_context)          \
    X(avcodec_send_frame) X(avcodec_receive_packet) X(avcodec_parameters_from_context) X(av_packet_alloc) \
    X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref)
#define TUNNEL_AVFORMAT_FUNCTIONS(X)                                                                         \
    X(avformat_alloc_output_context2) X(avformat_new_stream) X(avformat_write_header) X(av_interleaved_write_frame) \
    X(av_write_trailer) X(avformat_free_context) X(avio_alloc_context) X(avio_context_free) X(avio_flush)
#define TUNNEL_SWSCALE_FUNCTIONS(X) \
    X(sws_getContext) X(sws_scale) X(sws_freeContext) X(sws_setColorspaceDetails) X(sws_getCoefficients)

struct VideoLibraries {
#define TUNNEL_VIDEO_FUNCTION(name) decltype(&::name) name = nullptr;
    TUNNEL_AVUTIL_FUNCTIONS(TUNNEL_VIDEO_FUNCTION)
    TUNNEL_AVCODEC_FUNCTIONS(TUNNEL_VIDEO_FUNCTION)
    TUNNEL_AVFORMAT_FUNCTIONS(TUNNEL_VIDEO_FUNCTION)
    TUNNEL_SWSCALE_FUNCTIONS(TUNNEL_VIDEO_FUNCTION)
#undef TUNNEL_VIDEO_FUNCTION

    // The library's own message for an error code, as one line.
    std::string ErrorText(int error) const;
};

// The libraries, loaded on the first call; nullptr, with `error` set to one line, when they cannot be
// loaded, which says what they were needed for: `neededFor` ("the animated WebP 'a.webp'"), or
// video. Safe to call from any thread.
const VideoLibraries* LoadVideoLibraries(std::string& error, const std::string& neededFor = {});

}  // namespace tunnel::media
