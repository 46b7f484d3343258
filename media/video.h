// Frames as video and as the web's animations, through FFmpeg's libraries, picture by picture at a
// constant frame rate: a lossless Matroska file (FFV1), an MP4 (H.264, through libx264), a WebM
// (VP9, through libvpx), a QuickTime file for editors (ProRes 4444), an animated PNG and an
// animated WebP (libwebp).
//
// Each frame is the page with its 6-bit palette, laid out in the picture's shape (pictures.h) by the
// shared renderer (picture_renderer.h), or for the animated PNG by the indexed drawing of the
// shape. Lossless kinds keep every pixel's colour, the palette widened to 8 bits, in RGB (or as the
// palette's indices); "high" is YUV (BT.709, limited range) with 4:4:4 colour, or 4:2:0 when the
// page is enlarged at least twice in both directions, so that no colour is shared by pixels of the
// page that lie side by side.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library_log.h"
#include "output_file.h"
#include "picture_renderer.h"
#include "pictures.h"
#include "vga_mode.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace tunnel::media {

struct VideoLibraries;

enum class VideoContainer {
    Matroska,   // .mkv: FFV1, lossless
    Mp4,        // .mp4: H.264
    WebM,       // .webm: VP9
    QuickTime,  // .mov: ProRes 4444, for editors
    Apng,       // .apng: an animated PNG of the palette's indices
    WebP,       // .webp: an animated WebP, lossless
};
enum class VideoQuality { Lossless, High };

struct VideoSettings {
    VideoContainer container = VideoContainer::Matroska;
    VideoQuality quality = VideoQuality::Lossless;  // what the container's codec takes (QualityOf)
    FrameRate rate = kRefreshRate;
    PictureShape shape = PictureShape::Page(PixelAspect::Square);
    int threads = 0;  // the encoder's threads; 0 for as many as the machine has
};

// The container that a file name's extension asks for (.mkv, .mp4, .webm, .mov, .apng or .webp, in
// any case).
std::optional<VideoContainer> ContainerOfName(const std::string& path);
// ".mkv" and so on.
const char* EndingOf(VideoContainer container);
// The endings of the containers that `which` holds of, in the order above, as a line lists them:
// ".mp4 and .webm" for HasQualityChoice.
std::string EndingsOf(bool (*which)(VideoContainer));
// Whether the container holds an animation to post (.apng, .webp) rather than a video.
bool IsAnimation(VideoContainer container);
// Whether the container's codec has a choice of quality (.mp4, .webm); the others are what they
// are: .mkv, .apng and .webp lossless, .mov ProRes 4444.
bool HasQualityChoice(VideoContainer container);
// The quality a container's video has with `asked`: the asked one where there is a choice.
VideoQuality QualityOf(VideoContainer container, VideoQuality asked);
// Whether the container can be written without going back (to a pipe): Matroska and WebM.
bool Streams(VideoContainer container);

// The codec a video is encoded with, as FFmpeg names its encoder.
const char* EncoderName(const VideoSettings& settings);
// Whether its colour is kept at half resolution (4:2:0), which needs an even width and height.
bool HalvesColour(const VideoSettings& settings);
// The shape the pictures have in the file: the format's own pixel aspect where it has a place for
// one, square pixels (PictureShape::WithSquarePixels) where it has none.
PictureShape ShapeIn(VideoContainer container, const PictureShape& shape);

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
    // The settings as the encoder took them: the quality and shape the container gives them.
    const VideoSettings& Settings() const { return settings_; }
    // The next frame: the page (kPageBytes colour indices) with its palette (kPaletteBytes, 6-bit),
    // drawn in the settings' shape and shown for one frame of the rate.
    bool Add(const std::uint8_t* page, const std::uint8_t* palette);
    // Encodes what the encoder still holds and writes the container's end. framesLeft, when given,
    // is told after each frame that comes out how many are still to come. It gives up, failing,
    // when its file says the program is being interrupted.
    bool Finish(const std::function<void(long framesLeft)>& framesLeft = {});

    const std::string& Error() const { return error_; }

private:
    bool Fail(const std::string& what, int error, const std::string& printed = {});
    bool Send(AVFrame* frame, const std::function<void(long)>& framesLeft);
    // Runs a call into the encoder. What an encoder that prints straight to standard error
    // (libx264) prints meanwhile is caught, and given in `printed` when the call fails; `always`
    // catches it for any encoder.
    int Caught(const std::function<int()>& call, std::string& printed, bool always = false);
    // Whether the failure was the encoder running short of memory; Error() then says so.
    bool RanShort(int result, const std::string& printed);
    bool FailEncoding(int result, const std::string& printed);
    void Free();

    const VideoLibraries* av_ = nullptr;
    LibraryLog log_;  // what the libraries say about this encoder's contexts
    OutputFile* file_ = nullptr;
    VideoSettings settings_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* rgb_ = nullptr;    // the pictures as the renderer draws them (BGR0), or as indices
    AVFrame* coded_ = nullptr;  // converted for the codec, where it takes another pixel format
    SwsContext* convert_ = nullptr;
    AVPacket* packet_ = nullptr;
    bool headerWritten_ = false;
    std::optional<PictureRenderer> renderer_;  // for all but the animated PNG
    std::vector<std::uint8_t> indices_;        // the animated PNG's, where the frame's rows are padded
    long frames_ = 0;   // sent to the encoder
    long written_ = 0;  // come out of it
    std::string encoderName_;
    bool printsItself_ = false;  // past FFmpeg's log, onto standard error
    std::string error_;
};

}  // namespace tunnel::media
