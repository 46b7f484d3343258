// The command line of tunnelcap.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/video.h"

namespace tunnel::capture {

using media::ContainerOfName;
using media::VideoContainer;
using media::VideoQuality;
using media::VideoSettings;

inline constexpr int kMaxScale = 8;

// A printf-style file name pattern with exactly one integer conversion, for one file per frame.
class FramePattern {
public:
    // The pattern, or an error message when it has no integer conversion, more than one, or any
    // other conversion.
    static std::optional<FramePattern> Parse(std::string_view pattern, std::string& error);

    std::string Name(long frame) const;
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

struct Options {
    std::string program;
    long frames = 1;  // frames 1..frames are run
    long from = 1;    // frames from..frames are output (--start and --length are turned into these)
    bool crc = false;
    std::string raw;      // "" when not asked for; "-" is standard output
    std::string palette;
    std::string gif;
    std::optional<FramePattern> png;
    std::string video;
    VideoContainer container = VideoContainer::Matroska;  // of the video, from its name
    VideoQuality quality = VideoQuality::High;            // .mp4 only; .mkv is always lossless
    FrameRate rate = kRefreshRate;
    int scale = 1;
    bool aspect = false;
    bool help = false;

    long OutputFrames() const { return frames - from + 1; }
    VideoSettings Video(int width, int height) const {
        return {container, container == VideoContainer::Matroska ? VideoQuality::Lossless : quality, rate, width,
                height, scale, 0};
    }
    // The output that goes to standard output, such as "--crc" or "--raw -"; "" for none.
    std::string StandardOutputUser() const {
        if (crc) return "--crc";
        if (raw == "-") return "--raw -";
        if (palette == "-") return "--palette -";
        if (gif == "-") return "--gif -";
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

// The usage text of --help.
std::string UsageText();

}  // namespace tunnel::capture
