// Video decoded with FFmpeg's libraries, linked as any program that reads video would, for the
// tests of the videos tunnelcap and the desktop programs write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace tunnel::testing_support {

using Bytes = std::vector<std::uint8_t>;

struct Video {
    std::string error;  // why the file could not be read and decoded as it should; "" when it could
    std::string codec;
    std::string profile;
    std::string pixelFormat;
    int width = 0, height = 0;
    AVRational timeBase{0, 1};
    AVRational averageRate{0, 1};
    AVRational sampleAspect{0, 1};  // the stream's, or the codec's where the stream has none
    std::int64_t streamDuration = 0;  // in timeBase, AV_NOPTS_VALUE when not given
    std::int64_t duration = 0;        // of the file, in AV_TIME_BASE units
    AVColorSpace colourSpace = AVCOL_SPC_UNSPECIFIED;
    AVColorRange colourRange = AVCOL_RANGE_UNSPECIFIED;
    std::vector<std::int64_t> times;  // each frame's time stamp, in timeBase, in order of display
    std::vector<Bytes> pictures;      // each frame in 8-bit RGB
};

// Decodes the video stream of a file with libavformat and libavcodec; with `pictures`, turns each
// frame into RGB with libswscale (exactly, for RGB frames; by BT.709 in limited range, for YUV).
Video Decode(const std::string& path, bool pictures);

// The video packets of a file, without decoding them: its pictures, for a codec whose every
// picture is a packet of its own (FFV1); -1 when it cannot be read.
long CountPackets(const std::string& path);

// The first pixel where an RGB picture (width x height) differs from the page (colour indices)
// through its 6-bit palette, enlarged `scale` times and 4:3 with `aspect`, as text; "" when none
// does.
std::string Difference(const Bytes& rgb, const std::uint8_t* page, const std::uint8_t* palette6, int scale,
                       bool aspect, int width, int height);

// The page index under pixel (x, y) of a picture enlarged `scale` times, 4:3 with aspect.
std::uint8_t IndexAt(const std::uint8_t* page, int scale, bool aspect, int x, int y);

// Matroska keeps a track's frame duration as a whole number of nanoseconds (DefaultDuration,
// element 23 E3 83): that of the file's bytes, or -1 when there is none.
long long MatroskaDefaultDuration(const std::string& file);

}  // namespace tunnel::testing_support
