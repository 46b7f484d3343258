// The command line of tunnelcap.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/pictures.h"
#include "media/video.h"
#include "process/command_help.h"

namespace tunnel::capture {

using media::ContainerOfName;
using media::PictureShape;
using media::Scaling;
using media::VideoContainer;
using media::VideoQuality;
using media::VideoSettings;

// The largest N of --size Nx.
inline constexpr int kMaxMultiple = 8;
// The largest side --size takes; FFmpeg's encoders take less (refused before the run, in options.cpp).
inline constexpr int kLargestSide = 16384;
// The length of an animation or a video given none: ten seconds.
inline constexpr long long kDefaultLengthNanoseconds = 10'000'000'000LL;

// The sizes --size knows by name.
struct NamedSize {
    const char* name;
    int width;
    int height;
    const char* what;
};
inline constexpr NamedSize kNamedSizes[] = {
    {"1080p", 1920, 1080, "an upload in full HD"},
    {"4k", 3840, 2160, "a 4K (UHD) master"},
    {"phone", 1080, 1920, "a phone held upright"},
    {"square", 1080, 1080, "a square post"},
};

// What --animation writes, by its name's ending.
enum class AnimationKind { Gif, Apng, WebP };

// The names of --png: a printf-style pattern with one integer conversion for the frame number, one
// file per frame; or, for one frame, a plain name (its "%%" a "%", as in a pattern).
class FramePattern {
public:
    // The pattern, or an error message when it has more than one conversion or any but an integer
    // one.
    static std::optional<FramePattern> Parse(std::string_view pattern, std::string& error);

    std::string Name(long frame) const;
    const std::string& Text() const { return text_; }
    // Whether it holds the frame number, and so can name more than one file.
    bool Numbered() const { return numbered_; }

private:
    std::string text_;
    bool numbered_ = false;
};

// The options as the run takes them. Whatever the command line said (--start or --start-frame,
// --length or --frames), the run is frames 1..frames, of which from..frames are output.
struct Options {
    std::string program;
    long frames = 1;  // frames 1..frames are run
    long from = 1;    // frames from..frames are output (--start and --length are turned into these)
    // The times they were asked by, in nanoseconds, for the pictures of an animation or a video
    // (timeline.h): --start, and --length or the ten seconds of one given no end; -1 where not.
    long long start = -1;
    long long length = -1;
    bool crc = false;
    std::string raw;      // "" when not asked for; "-" is standard output
    std::string palette;
    std::string gif;      // the --animation output: a GIF, an APNG or a WebP
    AnimationKind animation = AnimationKind::Gif;  // of the --animation output, from its name
    std::optional<FramePattern> png;
    std::string video;
    VideoContainer container = VideoContainer::Matroska;  // of the video, from its name
    VideoQuality quality = VideoQuality::High;            // where the container has a choice
    FrameRate rate = kRefreshRate;                        // the video's
    int gifDelay = kDefaultGifDelay;                      // hundredths between the --animation's pictures
    PixelAspect aspect = PixelAspect::Monitor;
    int multiple = 0;  // --size Nx; 0 when not given
    int width = 0;     // --size WxH or a named size; 0 when not given
    int height = 0;
    Scaling scaling = Scaling::Fit;  // --scale: how the page fills --size WxH
    bool help = false;
    bool version = false;
    // One line for standard error before the run, or "": the length it took when none was given.
    std::string notice;

    static constexpr int kDefaultGifDelay = 2;  // 50 pictures a second

    long OutputFrames() const { return frames - from + 1; }
    // The shape asked for: the page's own pixels, --size Nx, or --size WxH with --scale.
    PictureShape Shape() const {
        if (width > 0) return PictureShape::Fitted(width, height, aspect, scaling);
        if (multiple > 0) return PictureShape::Scaled(multiple, aspect);
        return PictureShape::Page(aspect);
    }
    VideoSettings Video() const { return {container, quality, rate, Shape(), 0}; }
    // The --animation output when it is an animated PNG or WebP, made by the video encoder.
    VideoSettings Animation() const {
        return {animation == AnimationKind::Apng ? VideoContainer::Apng : VideoContainer::WebP, VideoQuality::Lossless,
                {100, gifDelay}, Shape(), 0};
    }
    // The output that goes to standard output, such as "--crc" or "--raw -"; "" for none.
    std::string StandardOutputUser() const {
        if (crc) return "--crc";
        if (raw == "-") return "--raw -";
        if (palette == "-") return "--palette -";
        if (gif == "-") return "--animation -";
        if (video == "-") return "--video -";
        return "";
    }
    bool WritesToStandardOutput() const { return !StandardOutputUser().empty(); }
};

// A time as a count of nanoseconds: seconds ("12", "12.5", "12.5s") or minutes and seconds
// ("1:02.5"), or hours, minutes and seconds ("1:00:00"); at most 9 decimals. False, with an error
// message, for anything else.
bool ParseTime(std::string_view option, std::string_view text, long long& nanoseconds, std::string& error);

// The frame (from 1) that is the first to start on the display at or after a time.
long long FirstFrameAt(long long nanoseconds);

// The options of argv[1..], or an error message of one line.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& arguments, std::string& error);

// tunnelcap's help: its options with their text, the examples, the exit status. --help prints it,
// and its man page and bash completion are made from it.
CommandHelp TunnelcapHelp();

// The usage text of --help.
std::string UsageText();

}  // namespace tunnel::capture
