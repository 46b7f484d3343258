#include "options.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cstdio>
#include <utility>

#include "page.h"
#include "process/long_options.h"
#include "programs.h"

namespace tunnel::capture {

namespace {

constexpr long kMaxFrames = INT_MAX;  // frame numbers are printed through an int conversion
constexpr int kMaxFieldDigits = 2;    // a width or precision of at most 99

std::string ProgramList() {
    std::string list;
    for (const TunnelConfig* program : kPrograms) {
        if (!list.empty()) list += ", ";
        list += program->name;
    }
    return list;
}

bool ParseNumber(std::string_view option, std::string_view text, long low, long high, long& value,
                 std::string& error) {
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits) {
        error = std::string(option) + ": '" + std::string(text) + "' is not a whole number";
        return false;
    }
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result == std::errc::result_out_of_range || value < low || value > high) {
        error = std::string(option) + ": " + std::string(text) + " is out of range (" + std::to_string(low) + ".." +
                std::to_string(high) + ")";
        return false;
    }
    return end == text.data() + text.size();
}

bool IsStandardOutput(const std::string& path) { return path == "-"; }

// Whether the name's last part has an ending (".gif"): a dot after its first character.
bool HasEnding(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = last.rfind('.');
    return dot != std::string::npos && dot > 0;
}

bool EndsWithCase(const std::string& text, std::string_view end) {
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i]) return false;
    }
    return true;
}

// A pipe, socket or character device, however many links lead to it.
bool IsStream(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 &&
           (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || S_ISCHR(status.st_mode));
}

// A pipe or a socket, however many links lead to it: written as it goes, never gone back in.
bool IsPipe(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode));
}

constexpr long long kNanosecondsPerSecond = 1'000'000'000;
constexpr int kMostDecimals = 9;
// Far beyond any run (2^31 frames last 354 days), and small enough to compute with.
constexpr long long kLongestDays = 400;
constexpr long long kLongestTime = kLongestDays * 24 * 3600 * kNanosecondsPerSecond;

// "1:02.5" of --start or --length, for messages.
std::string OptionAndValue(std::string_view option, std::string_view text) {
    return std::string(option) + " " + std::string(text);
}

bool AllDigits(std::string_view text) { return text.find_first_not_of("0123456789") == std::string_view::npos; }

}  // namespace

bool ParseTime(std::string_view option, std::string_view text, long long& nanoseconds, std::string& error) {
    const auto bad = [&] {
        error = std::string(option) + ": '" + std::string(text) +
                "' is not a time (seconds such as 12.5 or 12.5s, or minutes and seconds such as 1:02.5)";
        return false;
    };
    const auto tooLarge = [&] {
        error = OptionAndValue(option, text) + " is too large: a time is at most " + std::to_string(kLongestDays) +
                " days (" + std::to_string(kLongestDays * 24) + ":00:00)";
        return false;
    };
    std::string_view rest = text;
    if (!rest.empty() && rest.back() == 's' && rest.find(':') == std::string_view::npos) rest.remove_suffix(1);
    // Up to three fields: hours, minutes, seconds; only the last may have decimals.
    std::vector<std::string_view> fields;
    for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1)) {
        fields.push_back(rest.substr(0, colon));
    }
    fields.push_back(rest);
    if (fields.size() > 3) return bad();
    std::string_view seconds = fields.back();
    const std::size_t point = seconds.find('.');
    const std::string_view integer = seconds.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : seconds.substr(point + 1);
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        if (fields[i].empty() || !AllDigits(fields[i])) return bad();
    }
    if ((integer.empty() && decimals.empty()) || !AllDigits(integer) || !AllDigits(decimals)) return bad();
    // Digits enough for any time there is; a field of more is too large, not malformed.
    constexpr std::size_t kMostDigits = 12;
    long long whole = 0;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        if (fields[i].size() > kMostDigits) return tooLarge();
        long long value = 0;
        std::from_chars(fields[i].data(), fields[i].data() + fields[i].size(), value);
        if (i > 0 && value >= 60) return bad();  // the minutes of h:mm:ss
        whole = whole * 60 + value;
        if (whole > kLongestTime / kNanosecondsPerSecond) return tooLarge();
    }
    if (integer.size() > kMostDigits) return tooLarge();
    if (decimals.size() > kMostDecimals) {
        error = OptionAndValue(option, text) + " has more than " + std::to_string(kMostDecimals) + " decimals";
        return false;
    }
    long long secondsValue = 0;
    if (!integer.empty()) std::from_chars(integer.data(), integer.data() + integer.size(), secondsValue);
    if (fields.size() > 1 && secondsValue >= 60) return bad();
    long long fraction = 0;
    if (!decimals.empty()) std::from_chars(decimals.data(), decimals.data() + decimals.size(), fraction);
    for (std::size_t i = decimals.size(); i < kMostDecimals; ++i) fraction *= 10;
    const long long totalSeconds = whole * 60 + secondsValue;
    if (totalSeconds > kLongestTime / kNanosecondsPerSecond) return tooLarge();
    nanoseconds = totalSeconds * kNanosecondsPerSecond + fraction;
    return true;
}

long long FirstFrameAt(long long nanoseconds) {
    // Frame n starts at (n - 1) x 1796/125875 s: the first at or after the time is 1 + ceil(t x rate).
    const __int128 numerator = static_cast<__int128>(nanoseconds) * kRefreshRate.numerator;
    const __int128 denominator = static_cast<__int128>(kNanosecondsPerSecond) * kRefreshRate.denominator;
    return static_cast<long long>((numerator + denominator - 1) / denominator) + 1;
}

std::optional<FramePattern> FramePattern::Parse(std::string_view pattern, std::string& error) {
    const std::string quoted = "'" + std::string(pattern) + "'";
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        if (++i < pattern.size() && pattern[i] == '%') continue;
        std::size_t j = i;
        while (j < pattern.size() && std::string_view("-+ #0").find(pattern[j]) != std::string_view::npos) ++j;
        for (int part = 0; part < 2; ++part) {
            if (part == 1) {
                if (j >= pattern.size() || pattern[j] != '.') break;
                ++j;
            }
            const std::size_t digitsStart = j;
            while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9') ++j;
            if (j - digitsStart > kMaxFieldDigits) {
                error = "--png: the field width or precision in " + quoted + " is too large";
                return std::nullopt;
            }
        }
        if (j >= pattern.size()) {
            error = "--png: the pattern " + quoted + " ends in an unfinished conversion";
            return std::nullopt;
        }
        const char conversion = pattern[j];
        if (std::string_view("diouxX").find(conversion) == std::string_view::npos) {
            error = "--png: the pattern " + quoted + " has a '%" + std::string(pattern.substr(i, j - i + 1)) +
                    "' conversion; it takes one integer conversion for the frame number, such as %04d";
            return std::nullopt;
        }
        ++conversions;
        i = j;
    }
    if (conversions > 1) {
        error = "--png: the pattern " + quoted + " has more than one conversion; it takes one, for the frame number";
        return std::nullopt;
    }
    FramePattern result;
    result.text_ = std::string(pattern);
    result.numbered_ = conversions == 1;
    return result;
}

std::string FramePattern::Name(long frame) const {
    // The pattern holds at most one integer conversion, checked by Parse.
    const int value = static_cast<int>(frame);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-extra-args"
#endif
    const int length = std::snprintf(nullptr, 0, text_.c_str(), value);
    std::string name(static_cast<std::size_t>(length), '\0');
    std::snprintf(name.data(), name.size() + 1, text_.c_str(), value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    return name;
}

namespace {

std::string NamedSizeList() {
    std::string list;
    for (const NamedSize& size : kNamedSizes) list += (list.empty() ? "" : ", ") + std::string(size.name);
    return list;
}

// --size WxH, Nx or a named size.
bool ParseSize(std::string_view text, PixelAspect aspect, Options& options, std::string& error) {
    for (const NamedSize& size : kNamedSizes) {
        if (text == size.name) {
            options.width = size.width;
            options.height = size.height;
            return true;
        }
    }
    const std::size_t x = text.find('x');
    const auto side = [](std::string_view digits, long& value) {
        if (digits.empty() || digits.size() > 9 || !AllDigits(digits)) return false;
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return true;
    };
    long w = 0, h = 0;
    const std::string quoted = "--size " + std::string(text);
    if (x != std::string_view::npos && x + 1 == text.size() && side(text.substr(0, x), w) && w >= 1 &&
        w <= kMaxMultiple) {
        options.multiple = static_cast<int>(w);
        return true;
    }
    if (x == std::string_view::npos || !side(text.substr(0, x), w) || !side(text.substr(x + 1), h)) {
        error = "--size: '" + std::string(text) + "' is none of WxH (such as 1920x1080), Nx (such as 2x, N from 1 to " +
                std::to_string(kMaxMultiple) + ") and a named size (" + NamedSizeList() + ")";
        return false;
    }
    if (w > kLargestSide || h > kLargestSide) {
        error = quoted + " is too large: each side at most " + std::to_string(kLargestSide);
        return false;
    }
    // The picture is enlarged, never made smaller than the page.
    const int leastHeight = aspect == PixelAspect::Monitor ? 240 : kPageHeight;
    if (w < kPageWidth || h < leastHeight) {
        error = quoted + " is too small: the picture needs " + std::to_string(kPageWidth) + "x" +
                std::to_string(leastHeight) + " at the least" +
                (aspect == PixelAspect::Monitor ? " (320x200 with --aspect square)" : "");
        return false;
    }
    options.width = static_cast<int>(w);
    options.height = static_cast<int>(h);
    return true;
}

// --rate for the --animation output: pictures a delay of whole hundredths apart.
bool ParseGifRate(std::string_view text, int& delay) {
    static constexpr std::pair<std::string_view, int> kRates[] = {
        {"50", 2}, {"33", 3}, {"33.3", 3}, {"25", 4}, {"20", 5}};
    for (const auto& [name, hundredths] : kRates) {
        if (text == name) {
            delay = hundredths;
            return true;
        }
    }
    return false;
}

// FFmpeg's encoders take a picture of W x H only where (W + 128) x (H + 128) is below this
// (av_image_check_size2 in libavutil), and libwebp a side of at most 16383.
constexpr long long kFfmpegArea = INT_MAX / 8;
constexpr int kLargestWebpSide = 16383;

// The tallest picture a kind made through FFmpeg takes at `width`, and the largest square.
int TallestFor(int width, VideoContainer kind) {
    const long long tallest = (kFfmpegArea - 1) / (width + 128LL) - 128;
    return static_cast<int>(kind == VideoContainer::WebP ? std::min<long long>(tallest, kLargestWebpSide) : tallest);
}
int LargestSquareFor(VideoContainer kind) {
    int side = 1;
    while (side + 1 <= TallestFor(side + 1, kind)) ++side;
    return side;
}

// The kinds of video that go to a pipe, for messages: ".mkv and .webm".
std::string StreamingEndings() {
    return media::EndingsOf([](VideoContainer kind) { return media::Streams(kind) && !media::IsAnimation(kind); });
}

std::string KindName(VideoContainer kind) {
    switch (kind) {
    case VideoContainer::Matroska: return "a Matroska video";
    case VideoContainer::Mp4: return "an MP4";
    case VideoContainer::WebM: return "a WebM";
    case VideoContainer::QuickTime: return "a MOV (QuickTime)";
    case VideoContainer::Apng: return "an animated PNG";
    case VideoContainer::WebP: return "a WebP";
    }
    return "";
}

// The options the parser knows, with what their values are for "needs a value" messages.
enum Option {
    Start, StartFrame, Length, Frames, Crc, Raw, Palette, Png, Animation, Video, Quality, Rate, Size, Scale, Aspect,
    // Spellings that meant something else before, refused with what to write now.
    From, Gif, Window, Count
};
constexpr const char* kAnyFile = "a file name, or - for standard output";
constexpr LongOption<Option> kKnown[] = {
    {"--start", Start, true, "a time, such as 12.5 or 1:02.5"},
    {"--start-frame", StartFrame, true, "a frame number"},
    {"--length", Length, true, "a time, such as 12.5 or 1:02.5"},
    {"--frames", Frames, true, "a number of frames"},
    {"--crc", Crc, false},
    {"--raw", Raw, true, kAnyFile},
    {"--palette", Palette, true, kAnyFile},
    {"--png", Png, true, "a file name ending in .png"},
    {"--animation", Animation, true, "a file name ending in .gif, .apng or .webp, or - for standard output"},
    {"--video", Video, true, "a file name ending in .mkv, .mp4, .webm or .mov, or - for standard output"},
    {"--quality", Quality, true, "high or lossless"},
    {"--rate", Rate, true, "native, 60 or 50 for --video; 50, 33, 25 or 20 for --animation"},
    {"--size", Size, true, "WxH, Nx or a named size (1080p, 4k, phone, square)"},
    {"--scale", Scale, true, "fit, fill or integer"},
    {"--aspect", Aspect, true, "4:3 or square"},
    {"--from", From, true, "a frame number"},
    {"--gif", Gif, true, "a file name"},
    {"--window", Window, true, "WxH"},
};

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string_view>& arguments, std::string& error) {
    Options options;
    for (std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
        if (argument == "--version") {
            options.version = true;
            return options;
        }
    }

    bool seen[Count] = {};
    long long start = 0, length = 0;
    long startFrame = 1, frames = 0, from = 0;
    std::string startText, lengthText, qualityText, rateText, sizeText;

    bool haveProgram = false;
    for (std::size_t a = 0; a < arguments.size(); ++a) {
        const std::string_view argument = arguments[a];
        if (argument.size() < 2 || argument[0] != '-') {
            if (haveProgram) {
                error = "unexpected argument '" + std::string(argument) + "' (only one program can be recorded)";
                return std::nullopt;
            }
            if (!FindProgram(argument)) {
                error = "unknown program '" + std::string(argument) + "' (" + ProgramList() + ")";
                return std::nullopt;
            }
            options.program = std::string(argument);
            haveProgram = true;
            continue;
        }
        TakenOption<Option> taken;
        if (!TakeLongOption(arguments, a, kKnown, seen, " (see --help)", taken, error)) return std::nullopt;
        const std::string_view name = taken.name;
        const std::string_view value = taken.value;
        // A value that is the next option is none ("--aspect --video v.mkv"), but for a file's name.
        const bool nextOption = value.size() > 2 && value.substr(0, 2) == "--" &&
                                taken.known->needs.find("file") == std::string_view::npos;
        if (taken.known->takesValue && (value.empty() || nextOption)) {
            error = std::string(name) + " needs a value: " + std::string(taken.known->needs);
            return std::nullopt;
        }

        switch (taken.known->option) {
        case Start:
            if (!ParseTime(name, value, start, error)) return std::nullopt;
            startText = std::string(value);
            break;
        case StartFrame:
            if (!ParseNumber(name, value, 1, kMaxFrames, startFrame, error)) return std::nullopt;
            break;
        case Length:
            if (!ParseTime(name, value, length, error)) return std::nullopt;
            lengthText = std::string(value);
            if (length == 0) {
                error = "--length " + lengthText + " holds no frames";
                return std::nullopt;
            }
            break;
        case Frames:
            if (!ParseNumber(name, value, 1, kMaxFrames, frames, error)) return std::nullopt;
            break;
        case From:
            if (!ParseNumber(name, value, 1, kMaxFrames, from, error)) return std::nullopt;
            break;
        case Gif:
            error = "--gif is --animation now, whose name's ending picks GIF, APNG or WebP: write --animation " +
                    std::string(value);
            return std::nullopt;
        case Window:
            error = "the pictures' size is --size: write --size " + std::string(value);
            return std::nullopt;
        case Size: sizeText = std::string(value); break;
        case Scale:
            if (value == "fit" || value == "fill" || value == "integer") {
                options.scaling = value == "fit" ? Scaling::Fit : value == "fill" ? Scaling::Fill : Scaling::Integer;
            } else if (AllDigits(value)) {
                error = "--scale is how the page fills --size (fit, fill or integer); for " + std::string(value) +
                        " times the page write --size " + std::string(value) + "x";
                return std::nullopt;
            } else {
                error = "--scale takes fit, fill or integer, not '" + std::string(value) + "'";
                return std::nullopt;
            }
            break;
        case Aspect:
            if (!TakeAspect(value, options.aspect, error)) return std::nullopt;
            break;
        case Video: {
            // Standard output, or a pipe or device with a name of no kind, has no ending to tell
            // the kind by: Matroska, which streams.
            const std::string path(value);
            std::optional<VideoContainer> container = ContainerOfName(path);
            if (container && media::IsAnimation(*container)) {
                error = "--video: '" + path + "' is an animation, which --animation writes";
                return std::nullopt;
            }
            if (!container && (value == "-" || IsStream(path))) container = VideoContainer::Matroska;
            if (!container) {
                error = "--video: '" + path + "' ends in none of " +
                        media::EndingsOf([](VideoContainer kind) { return !media::IsAnimation(kind); }) +
                        " (the name's ending picks the kind of video)";
                return std::nullopt;
            }
            if (!media::Streams(*container) && IsPipe(path)) {
                error = "--video: '" + path + "' is a pipe, and " + KindName(*container) +
                        " needs a file, as it is finished at its start; " + StreamingEndings() + " go to a pipe";
                return std::nullopt;
            }
            options.video = path;
            options.container = *container;
            break;
        }
        case Animation: {
            const std::string path(value);
            const std::optional<VideoContainer> container = ContainerOfName(path);
            if (container && !media::IsAnimation(*container)) {
                error = "--animation: '" + path + "' is a video, which --video writes";
                return std::nullopt;
            }
            if (container) {
                options.animation = *container == VideoContainer::Apng ? AnimationKind::Apng : AnimationKind::WebP;
            } else if (EndsWithCase(path, media::kGifEnding) || !HasEnding(path) || IsStream(path)) {
                options.animation = AnimationKind::Gif;  // with no ending to tell by, a GIF
            } else {
                error = "--animation: '" + path + "' ends in none of " + media::kGifEnding + ", " +
                        media::EndingsOf(media::IsAnimation) + " (the name's ending picks the kind of animation)";
                return std::nullopt;
            }
            if (container == VideoContainer::Apng && IsPipe(path)) {
                error = "--animation: '" + path + "' is a pipe, and " + KindName(*container) +
                        " needs a file, as it is finished at its start; .gif and .webp go to a pipe";
                return std::nullopt;
            }
            options.gif = path;
            break;
        }
        case Quality:
            qualityText = std::string(value);
            if (value == "lossless") {
                options.quality = VideoQuality::Lossless;
            } else if (value == "high") {
                options.quality = VideoQuality::High;
            } else {
                error = "--quality: '" + qualityText + "' is neither lossless nor high";
                return std::nullopt;
            }
            break;
        case Rate: rateText = std::string(value); break;
        case Crc: options.crc = true; break;
        case Count: break;
        case Raw: options.raw = std::string(value); break;
        case Palette: options.palette = std::string(value); break;
        case Png:
            options.png = FramePattern::Parse(value, error);
            if (!options.png) return std::nullopt;
            if (!EndsWithCase(std::string(value), ".png")) {
                error = "--png: '" + std::string(value) + "' does not end in .png";
                return std::nullopt;
            }
            break;
        }
    }

    if (!haveProgram) {
        error = "no program named (" + ProgramList() + "; see --help)";
        return std::nullopt;
    }

    // Where to begin and how much: a time and a length, or a frame and a number of frames.
    if (seen[From]) {
        const std::string first = std::to_string(from);
        error = "--from is --start-frame now, and --frames the number of frames: write --start-frame " + first;
        if (seen[Frames] && frames >= from) {
            error += (frames == from ? " for frame " + first + " alone"
                                     : " --frames " + std::to_string(frames - from + 1) + " for frames " + first +
                                           " to " + std::to_string(frames)) +
                     ", or --start-frame " + first + " --frames " + std::to_string(frames) + " for " +
                     std::to_string(frames) + " frames from there";
        } else if (seen[Frames]) {
            error += " --frames " + std::to_string(frames);
        }
        return std::nullopt;
    }
    if (seen[Start] && seen[StartFrame]) {
        error = "--start and --start-frame both say where to begin; give one of them";
        return std::nullopt;
    }
    if (seen[Length] && seen[Frames]) {
        error = "--length and --frames both say how much to record; give one of them";
        return std::nullopt;
    }
    if (seen[Start]) {
        const long long first = FirstFrameAt(start);
        if (first > kMaxFrames) {
            error = OptionAndValue("--start", startText) + " is beyond the last frame that can be recorded";
            return std::nullopt;
        }
        options.from = static_cast<long>(first);
        options.start = start;
    } else {
        options.from = startFrame;
    }
    if (seen[Start] && seen[Frames]) {
        // --frames N was the last frame; counted from a time it would now record other frames.
        const std::string first = std::to_string(options.from);
        const long before = frames - options.from + 1;  // what it counted to when it was the last frame
        error = "--frames counts frames from --start-frame, not from --start (a time): --start " + startText +
                " is frame " + first + ", so write --start-frame " + first + " --frames " + std::to_string(frames) +
                " for " + std::to_string(frames) + " frames from there" +
                (before >= 1 ? " (--frames " + std::to_string(before) + " for frames " + first + " to " +
                                   std::to_string(frames) + ", as it meant before)"
                             : std::string()) +
                ", or give the length as a time (--length)";
        return std::nullopt;
    }
    // An animation or a video given no end is ten seconds long: one frame (all the others get) is
    // no animation, and nobody means it.
    const bool moving = !options.gif.empty() || !options.video.empty();
    const bool defaultLength = moving && !seen[Length] && !seen[Frames];
    if (defaultLength) length = kDefaultLengthNanoseconds;
    if (seen[Frames]) {
        if (options.from - 1 + frames > kMaxFrames) {
            error = "--frames " + std::to_string(frames) + " from frame " + std::to_string(options.from) +
                    " goes beyond the last frame that can be recorded";
            return std::nullopt;
        }
        options.frames = options.from - 1 + frames;
    } else if (seen[Length] || defaultLength) {
        // The frames whose display starts before the start plus the length.
        const long long last = seen[Start] ? FirstFrameAt(start + length) - 1
                                           : options.from - 1 + (FirstFrameAt(length) - 1);
        if (last < options.from) {
            error = OptionAndValue("--start", startText) + " " + OptionAndValue("--length", lengthText) +
                    ": no frame starts in that time (one starts every 14.268 ms)";
            return std::nullopt;
        }
        if (last > kMaxFrames) {
            error = (defaultLength ? std::string("ten seconds from there") : OptionAndValue("--length", lengthText)) +
                    " goes beyond the last frame that can be recorded";
            return std::nullopt;
        }
        options.frames = static_cast<long>(last);
        options.length = length;
        if (defaultLength) {
            options.notice = "no length given: recorded ten seconds, frames " + std::to_string(options.from) + " to " +
                             std::to_string(options.frames) + " (--length or --frames for another)";
        }
    } else {
        options.frames = options.from;  // one frame
    }
    if (options.png && !options.png->Numbered() && options.OutputFrames() > 1) {
        std::string stem = options.png->Text();
        stem.resize(stem.size() - 4);  // it ends in .png
        error = "--png " + options.png->Text() + " names one file, for " + std::to_string(options.OutputFrames()) +
                " frames: put the frame number in the name, such as " + stem + "-%04d.png";
        return std::nullopt;
    }

    if (seen[Size] && !ParseSize(sizeText, options.aspect, options, error)) return std::nullopt;
    if (seen[Scale] && options.width == 0) {
        error = "--scale says how the page fills a --size WxH or a named size" +
                (options.multiple > 0 ? ", and --size " + sizeText + " is the page repeated " +
                                            std::to_string(options.multiple) + " times"
                                      : std::string("; give one"));
        return std::nullopt;
    }
    if (seen[Quality] && options.video.empty()) {
        error = "--quality applies to --video only";
        return std::nullopt;
    }
    if (seen[Quality] && !media::HasQualityChoice(options.container)) {
        error = "--quality " + qualityText + " applies to " + media::EndingsOf(media::HasQualityChoice) + " only; " +
                media::EndingOf(options.container) +
                (options.container == VideoContainer::QuickTime ? " is always ProRes 4444" : " is always lossless");
        return std::nullopt;
    }
    if (seen[Rate]) {
        if (options.video.empty() && options.gif.empty()) {
            error = "--rate applies to --video and --animation only";
            return std::nullopt;
        }
        if (!options.video.empty()) {
            if (rateText == "native") {
                options.rate = kRefreshRate;
            } else if (rateText == "60" || rateText == "50") {
                options.rate = {rateText == "60" ? 60 : 50, 1};
            } else {
                error = "--rate: '" + rateText + "' is none of native, 60 and 50, the rates of --video";
                return std::nullopt;
            }
        }
        if (!options.gif.empty() && !ParseGifRate(rateText, options.gifDelay)) {
            error = "--rate " + rateText + ": --animation plays 50, 33 (33 1/3), 25 or 20 pictures a second, whole "
                    "hundredths apart";
            return std::nullopt;
        }
    }
    if (!options.crc && options.raw.empty() && options.palette.empty() && options.gif.empty() && !options.png &&
        options.video.empty()) {
        error = "nothing to record: give --crc, --raw, --palette, --png, --animation or --video (see --help)";
        return std::nullopt;
    }
    const int toStandardOutput = options.crc + IsStandardOutput(options.raw) + IsStandardOutput(options.palette) +
                                 IsStandardOutput(options.gif) + IsStandardOutput(options.video);
    if (toStandardOutput > 1) {
        error = "only one output can go to standard output";
        return std::nullopt;
    }
    // What FFmpeg's encoders take at the most, before the run rather than from the encoder.
    const PictureShape shape = options.Shape();
    const auto tooLargeFor = [&](VideoContainer kind, const std::string& option, const std::string& path) {
        const PictureShape in = media::ShapeIn(kind, shape);
        const bool tooWide = kind == VideoContainer::WebP && in.Width() > kLargestWebpSide;
        if (!tooWide && in.Height() <= TallestFor(in.Width(), kind)) return false;
        const int square = LargestSquareFor(kind);
        error = "--size " + in.SizeText() + " is too large for " + option + " " + path + ": " + KindName(kind) +
                " takes " +
                (tooWide ? "sides up to " + std::to_string(kLargestWebpSide) + ", and "
                         : in.SizeText().substr(0, in.SizeText().find('x')) + "x" +
                               std::to_string(TallestFor(in.Width(), kind)) + " at the most at that width, and ") +
                std::to_string(square) + "x" + std::to_string(square) + " in a square";
        return true;
    };
    if (!options.video.empty() && tooLargeFor(options.container, "--video", options.video)) return std::nullopt;
    if (!options.gif.empty() && options.animation != AnimationKind::Gif &&
        tooLargeFor(options.Animation().container, "--animation", options.gif)) {
        return std::nullopt;
    }
    // Colour at half resolution needs whole pairs of rows and columns.
    if (!options.video.empty() && media::HalvesColour(options.Video()) && (shape.Width() % 2 || shape.Height() % 2)) {
        error = "--size " + shape.SizeText() + ": " + media::EndingOf(options.container) +
                " at --quality high keeps colour at half resolution (4:2:0), which needs an even width and height";
        return std::nullopt;
    }
    return options;
}

CommandHelp TunnelcapHelp() {
    CommandHelp help;
    std::vector<HelpRow> rows;
    for (const NamedSize& size : kNamedSizes) {
        rows.push_back({size.name, help.Keep(std::to_string(size.width) + "x" + std::to_string(size.height)), size.what});
    }
    const std::span<const HelpRow> sizes = help.Keep(std::move(rows));
    help.name = "tunnelcap";
    help.synopses = {"PROGRAM [options]"};
    help.summary = "Runs one of the tunnel programs without a display and records its frames.";
    help.description = {
        help.Keep("PROGRAM is one of: " + ProgramList() + "."),
        "The run ends as a key press would end it, during the last frame output; the frames before the first "
        "output are run too, quickly.",
    };
    for (const TunnelConfig* program : kPrograms) help.arguments.push_back(program->name);
    help.column = 20;
    help.sections = {
        {"Frames (one frame unless said; ten seconds for --animation and --video)",
         {
             {"--start", "T", "from the first frame whose display starts at time T or later"},
             {"--start-frame", "K", "from frame K (the first is 1)"},
             {"--length", "T", "the frames whose display starts within T of the start"},
             {"--frames", "N", "N frames"},
             {"", "",
              "A time T is seconds (12, 12.5 or 12.5s), minutes and seconds (1:02.5) or hours, minutes and "
              "seconds (1:00:00). Frame n starts at (n - 1) / 70.086 s: --start 10 --length 5 is frames 702 to "
              "1052, as is --start-frame 702 --frames 351. Give --start or --start-frame, and --length or "
              "--frames; --frames counts from --start-frame, or from the first frame."},
         }},
        {"Outputs (several may be given; they all come from the same run)",
         {
             {"--crc", "",
              "one line per frame on standard output: the frame number and the CRC-32 of its 64000-byte screen "
              "page in 8 lowercase hex digits"},
             {"--raw", "FILE", "the 64000-byte screen page of each frame, one after another", kFileValue},
             {"--palette", "FILE", "the 768-byte palette: 6-bit red, green, blue of entries 0..255", kFileValue},
             {"--png", "NAME",
              "a PNG of each frame; NAME ends in .png and, for more than one frame, holds a printf integer "
              "conversion for the frame number, such as still-%04d.png",
              kFileValue},
             {"--animation", "FILE",
              "an animation that loops, for posting; its name's ending picks the kind: .gif (GIF), .apng "
              "(animated PNG), .webp (animated WebP, lossless)",
              kFileValue},
             {"--video", "FILE",
              "a video, every frame at 70.086 frames a second; its name's ending picks the kind: .mkv is lossless "
              "(FFV1), .mp4 is H.264, .webm is VP9, .mov is ProRes 4444 (for editors); with no ending to tell by "
              "(-, or a pipe or device), .mkv",
              kFileValue},
             {"", "",
              "FILE may be - for standard output. Files appear only once complete; a pipe, socket or device named "
              "by its path is written as it is (.mkv, .webm, .gif and .webp go to a pipe; .mp4, .mov and .apng "
              "need a file)."},
         }},
        {"Animation and video",
         {
             {"--rate", "R",
              "--video: native (the default: 125875/1796, 70.086 a second), 60 or 50; --animation: 50 (the "
              "default), 33 (or 33.3), 25 or 20, whole hundredths apart; each picture shows the frame on the "
              "display at its middle",
              "native 60 50 33 25 20"},
             {"--quality", "Q",
              ".mp4 and .webm: high (the default; visually lossless, for uploads) or lossless (every pixel kept; "
              "fewer players take it)",
              "high lossless"},
         }},
        {"Pictures (for --png, --animation and --video)",
         {
             {"--aspect", "A",
              "4:3 (the default): the shape of the monitor, each pixel 1.2 times as tall as wide; square: square "
              "pixels, a 16:10 picture",
              "4:3 square"},
             {"--size", "S",
              "WxH: a picture of W x H (each side up to 16384), the page in its shape placed as --scale says; Nx "
              "(1x to 8x): the page N times as large, repeating pixels (320N x 240N in 4:3); or a size by name:",
              "1080p 4k phone square 1x 2x 3x 4x",
              sizes},
             {"--scale", "M",
              "how the page fills --size WxH: fit (the default): as large as fits, centred on black; fill: as "
              "large as covers the picture, cropped to it; integer: rows of equal height (200k rows, as large as "
              "fits), on black",
              "fit fill integer"},
             {"", "",
              "By default the pictures are the page's own 320x200 pixels: a video or GIF in 4:3 says that its "
              "pixels are 5/6 as wide as tall (players show it 4:3; browsers ignore it in a GIF); .apng and .webp, "
              "which have no place for that, are 320x240; a PNG is the exact 320x200 page."},
             {"", "",
              "Where the page is a whole multiple of itself in the picture (1600x1200 in 4:3) each page pixel is a "
              "block of pixels; otherwise video, PNG and WebP weigh the page pixels each picture pixel covers, so "
              "that only the pixels across the page pixels' edges mix, while GIF and APNG, which keep to the "
              "palette, repeat pixels as evenly as they go. With --quality high, colour is stored at half "
              "resolution (4:2:0, what players and sites expect) only from twice the page up, so that it never "
              "spreads across a pixel."},
         }},
        {"Help",
         {
             {"--help", "", "show this text"},
             {"--version", "", "show the version"},
         }},
    };
    help.examples = {
        {"tunnelcap glowtunnel --frames 600 --crc > glowtunnel.crc", "the CRC-32 of each of the first 600 frames"},
        {"tunnelcap twintunnel --frames 100 --raw frames.raw", "the first 100 frames' pages, 6.4 MB"},
        {"tunnelcap bandtunnel --palette bandtunnel.pal", "the palette"},
        {"tunnelcap pulsetunnel --start-frame 700 --size 1080p --png still.png", "frame 700, 1920x1080"},
        {"tunnelcap glowtunnel --length 4 --size 1x --rate 33 --animation post.gif",
         "a GIF to post: 4 s, 320x240, under 1 MB"},
        {"tunnelcap glowtunnel --length 4 --size 1x --animation post.webp", "the same as an animated WebP"},
        {"tunnelcap glowtunnel --length 100 --video master.mkv", "a lossless master: every frame, every pixel"},
        {"tunnelcap glowtunnel --start 1:00 --length 30 --rate 60 --size 1080p --video upload.mp4",
         "a 1080p upload at 60 frames a second"},
        {"tunnelcap glowtunnel --length 30 --size phone --scale fill --rate 60 --video phone.mp4",
         "a phone video, 1080x1920, the picture filling it"},
        {"tunnelcap glowtunnel --length 30 --size 4k --rate 60 --video master.mov",
         "a 4K master for editors (ProRes 4444)"},
    };
    help.exitStatus =
        "0 when done, 1 when the program stopped by itself, 2 for a bad command line or an output that cannot be "
        "written.";
    return help;
}

std::string UsageText() { return HelpText(TunnelcapHelp()); }

}  // namespace tunnel::capture
