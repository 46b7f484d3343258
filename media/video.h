// Frames as video, through FFmpeg's libraries: a lossless Matroska file (FFV1) or an MP4 (H.264,
// through libx264), picture by picture at a constant frame rate.
//
// The pictures are colour indices with their 6-bit palette, as for PNG and GIF. Lossless video keeps
// every pixel's colour, the palette widened to 8 bits, in RGB; "high" is H.264 in YUV (BT.709,
// limited range) with 4:4:4 colour, or 4:2:0 when the page is enlarged at least twice, so that no
// colour is shared by pixels of the page that lie side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "output_file.h"
#include "vga_mode.h"
#include "library_log.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace tunnel::media {

struct VideoLibraries;

enum class VideoContainer { Matroska, Mp4 };
enum class VideoQuality { Lossless, High };

struct VideoSettings {
    VideoContainer container = VideoContainer::Matroska;
    VideoQuality quality = VideoQuality::Lossless;  // Matroska is always lossless
    FrameRate rate = kRefreshRate;
    int width = 0;  // of the pictures
    int height = 0;
    int scale = 1;  // how many times the page is enlarged in them
    int threads = 0;  // the encoder's threads; 0 for as many as the machine has
};

// The container that a file name's extension asks for (.mkv or .mp4, in any case).
std::optional<VideoContainer> ContainerOfName(const std::string& path);

// The codec a video is encoded with, as FFmpeg names its encoder.
const char* EncoderName(const VideoSettings& settings);

class VideoEncoder {
public:
    VideoEncoder() = default;
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;
    ~VideoEncoder();

    // Loads the libraries, sets up the encoder and writes the container's header to `file`, which
    // must stay open until Finish. False, with Error() set to one line, when that cannot be done
    // (the libraries or the codec missing among the reasons).
    bool Start(OutputFile& file, const VideoSettings& settings);
    // The next picture (width x height colour indices) with its palette (kPaletteBytes, 6-bit), shown
    // for one frame of the rate.
    bool Add(const std::uint8_t* picture, const std::uint8_t* palette);
    // Encodes what the encoder still holds and writes the container's end. framesLeft, when given,
    // is told after each frame that comes out how many are still to come. It gives up, failing,
    // when its file says the program is being interrupted.
    bool Finish(const std::function<void(long framesLeft)>& framesLeft = {});

    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& what, int error, const std::string& printed = {});
    bool Send(AVFrame* frame, const std::function<void(long)>& framesLeft);
    void Free();

    const VideoLibraries* av_ = nullptr;
    LibraryLog log_;  // what the libraries say about this encoder's contexts
    OutputFile* file_ = nullptr;
    VideoSettings settings_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* rgb_ = nullptr;
    AVFrame* yuv_ = nullptr;  // for "high" only
    SwsContext* convert_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool headerWritten_ = false;
    std::uint32_t colours_[256] = {};  // the palette as BGR0 pixels
    std::vector<std::uint8_t> palette_;  // the palette they were made from
    long frames_ = 0;   // sent to the encoder
    long written_ = 0;  // come out of it
    std::string error_;
};

}  // namespace tunnel::media
