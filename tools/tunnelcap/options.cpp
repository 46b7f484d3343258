#include "options.h"

#include <sys/stat.h>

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

constexpr long long kNanosecondsPerSecond = 1'000'000'000;
constexpr int kMostDecimals = 9;
// Far beyond any run (2^31 frames last 354 days), and small enough to compute with.
constexpr long long kLongestTime = 400LL * 24 * 3600 * kNanosecondsPerSecond;

// "1:02.5" of --start or --length, for messages.
std::string OptionAndValue(std::string_view option, std::string_view text) {
    return std::string(option) + " " + std::string(text);
}

}  // namespace

bool ParseTime(std::string_view option, std::string_view text, long long& nanoseconds, std::string& error) {
    const auto bad = [&] {
        error = std::string(option) + ": '" + std::string(text) +
                "' is not a time (seconds such as 12.5 or 12.5s, or minutes and seconds such as 1:02.5)";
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
    long long whole = 0;
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        const std::string_view field = fields[i];
        if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string_view::npos) {
            return bad();
        }
        long long value = 0;
        std::from_chars(field.data(), field.data() + field.size(), value);
        if (i > 0 && value >= 60) return bad();  // the minutes of h:mm:ss
        whole = whole * 60 + value;
    }
    std::string_view seconds = fields.back();
    const std::size_t point = seconds.find('.');
    const std::string_view integer = seconds.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : seconds.substr(point + 1);
    if ((integer.empty() && decimals.empty()) || integer.size() > 12 ||
        integer.find_first_not_of("0123456789") != std::string_view::npos ||
        decimals.find_first_not_of("0123456789") != std::string_view::npos) {
        return bad();
    }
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
    if (totalSeconds > kLongestTime / kNanosecondsPerSecond) {
        error = OptionAndValue(option, text) + " is out of range";
        return false;
    }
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
    if (conversions != 1) {
        error = "--png: the pattern " + quoted +
                (conversions == 0 ? " has no integer conversion for the frame number, such as %04d"
                                  : " has more than one conversion; it takes one, for the frame number");
        return std::nullopt;
    }
    FramePattern result;
    result.text_ = std::string(pattern);
    return result;
}

std::string FramePattern::Name(long frame) const {
    // The pattern holds exactly one integer conversion, checked by Parse.
    const int value = static_cast<int>(frame);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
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

// --size WxH or a named size.
bool ParseSize(std::string_view text, PixelAspect aspect, int& width, int& height, std::string& error) {
    for (const NamedSize& size : kNamedSizes) {
        if (text == size.name) {
            width = size.width;
            height = size.height;
            return true;
        }
    }
    const std::size_t x = text.find('x');
    const auto side = [](std::string_view digits, long& value) {
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return true;
    };
    long w = 0, h = 0;
    if (x == std::string_view::npos || !side(text.substr(0, x), w) || !side(text.substr(x + 1), h)) {
        error = "--size: '" + std::string(text) + "' is neither WxH (such as 1920x1080) nor a named size (" +
                NamedSizeList() + ")";
        return false;
    }
    const std::string quoted = "--size " + std::string(text);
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
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// --rate for the --gif output: pictures a delay of whole hundredths apart.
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

// Whether an argument after a bare --aspect is its value: anything but an option or a program.
bool IsAspectValue(std::string_view argument) {
    return !argument.empty() && argument[0] != '-' && !FindProgram(argument);
}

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

    enum Option {
        Frames, From, Start, Length, Crc, Raw, Palette, Png, Gif, Video, Quality, Rate, Scale, Size, Aspect, Count
    };
    static constexpr LongOption<Option> kKnown[] = {
        {"--frames", Frames, true}, {"--from", From, true},       {"--start", Start, true},
        {"--length", Length, true}, {"--crc", Crc, false},        {"--raw", Raw, true},
        {"--palette", Palette, true}, {"--png", Png, true},       {"--gif", Gif, true},
        {"--video", Video, true},   {"--quality", Quality, true}, {"--rate", Rate, true},
        {"--scale", Scale, true},   {"--size", Size, true},       {"--aspect", Aspect, true},
    };
    bool seen[Count] = {};
    long long start = 0, length = 0;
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

        // A bare --aspect (4:3, as it has always meant) takes no value from an argument that is an
        // option or a program.
        std::size_t at = a;
        if (argument == "--aspect" && (a + 1 >= arguments.size() || !IsAspectValue(arguments[a + 1]))) {
            if (seen[Aspect]) {
                error = "--aspect is given more than once";
                return std::nullopt;
            }
            seen[Aspect] = true;
            options.aspect = PixelAspect::Monitor;
            continue;
        }
        TakenOption<Option> taken;
        if (!TakeLongOption(arguments, at, kKnown, seen, " (see --help)", taken, error)) return std::nullopt;
        a = at;
        const std::string_view name = taken.name;
        const std::string_view value = taken.value;
        if (taken.known->takesValue && value.empty()) {
            error = std::string(name) + " needs a value";
            return std::nullopt;
        }

        long number = 0;
        switch (taken.known->option) {
        case Frames:
            if (!ParseNumber(name, value, 1, kMaxFrames, options.frames, error)) return std::nullopt;
            break;
        case From:
            if (!ParseNumber(name, value, 1, kMaxFrames, options.from, error)) return std::nullopt;
            break;
        case Scale:
            if (!ParseNumber(name, value, 1, kMaxScale, number, error)) return std::nullopt;
            options.scale = static_cast<int>(number);
            break;
        case Size: sizeText = std::string(value); break;
        case Aspect:
            if (!TakeAspect(value, options.aspect, error)) return std::nullopt;
            break;
        case Start:
            if (!ParseTime(name, value, start, error)) return std::nullopt;
            startText = std::string(value);
            break;
        case Length:
            if (!ParseTime(name, value, length, error)) return std::nullopt;
            lengthText = std::string(value);
            if (length == 0) {
                error = "--length " + lengthText + " holds no frames";
                return std::nullopt;
            }
            break;
        case Video: {
            // Standard output, or a pipe or device with a name of no kind, has no ending to tell
            // the kind by: Matroska, which streams.
            std::optional<VideoContainer> container = ContainerOfName(std::string(value));
            if (container && media::IsAnimation(*container)) {
                error = "--video: '" + std::string(value) + "' is an animation, which --gif writes";
                return std::nullopt;
            }
            if (!container && (value == "-" || IsStream(std::string(value)))) container = VideoContainer::Matroska;
            if (!container) {
                error = "--video: '" + std::string(value) + "' ends in none of " +
                        media::EndingsOf([](VideoContainer kind) { return !media::IsAnimation(kind); }) +
                        " (the name's ending picks the kind of video)";
                return std::nullopt;
            }
            options.video = std::string(value);
            options.container = *container;
            break;
        }
        case Gif: {
            const std::string path(value);
            const std::optional<VideoContainer> container = ContainerOfName(path);
            if (container && !media::IsAnimation(*container)) {
                error = "--gif: '" + path + "' is a video, which --video writes";
                return std::nullopt;
            }
            if (container) {
                options.animation = *container == VideoContainer::Apng ? AnimationKind::Apng : AnimationKind::WebP;
            } else if (EndsWithCase(path, media::kGifEnding) || !HasEnding(path) || IsStream(path)) {
                options.animation = AnimationKind::Gif;  // with no ending to tell by, a GIF
            } else {
                error = "--gif: '" + path + "' ends in none of " + media::kGifEnding + ", " +
                        media::EndingsOf(media::IsAnimation) + " (the name's ending picks the kind of animation)";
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
    if (seen[Size] && seen[Scale]) {
        error = "--size and --scale both say how large the picture is; give one of them";
        return std::nullopt;
    }
    if (seen[Size] && !ParseSize(sizeText, options.aspect, options.width, options.height, error)) return std::nullopt;
    if (seen[Start] && seen[From]) {
        error = "--start and --from both say where to begin; give one of them";
        return std::nullopt;
    }
    if (seen[Length] && seen[Frames]) {
        error = "--length and --frames both say where to end; give one of them";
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
    }
    // An animation or a video given no end is ten seconds long: one frame (all the others get) is
    // no animation, and nobody means it.
    const bool moving = !options.gif.empty() || !options.video.empty();
    const bool defaultLength = moving && !seen[Length] && !seen[Frames];
    if (defaultLength) length = kDefaultLengthNanoseconds;
    if (seen[Length] || defaultLength) {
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
    } else if (!seen[Frames]) {
        options.frames = options.from;  // one frame
    }
    if (options.from > options.frames) {
        error = (seen[Start] ? OptionAndValue("--start", startText) + " (frame " + std::to_string(options.from) + ")"
                             : "--from " + std::to_string(options.from)) +
                " is beyond --frames " + std::to_string(options.frames);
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
            error = "--rate applies to --video and --gif only";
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
            error = "--rate " + rateText + ": --gif plays 50, 33 (33 1/3), 25 or 20 pictures a second, whole "
                    "hundredths apart";
            return std::nullopt;
        }
    }
    if (!options.crc && options.raw.empty() && options.palette.empty() && options.gif.empty() && !options.png &&
        options.video.empty()) {
        error = "nothing to record: give --crc, --raw, --palette, --png, --gif or --video (see --help)";
        return std::nullopt;
    }
    const int toStandardOutput = options.crc + IsStandardOutput(options.raw) + IsStandardOutput(options.palette) +
                                 IsStandardOutput(options.gif) + IsStandardOutput(options.video);
    if (toStandardOutput > 1) {
        error = "only one output can go to standard output";
        return std::nullopt;
    }
    // Colour at half resolution needs whole pairs of rows and columns.
    const PictureShape shape = options.Shape();
    if (!options.video.empty() && media::HalvesColour(options.Video()) && (shape.Width() % 2 || shape.Height() % 2)) {
        error = "--size " + shape.SizeText() + ": " + media::EndingOf(options.container) +
                " at --quality high keeps colour at half resolution (4:2:0), which needs an even width and height";
        return std::nullopt;
    }
    return options;
}

std::string UsageText() {
    std::string sizes;
    for (const NamedSize& size : kNamedSizes) {
        char line[96];
        std::snprintf(line, sizeof line, "                  %-7s %dx%d, %s\n", size.name, size.width, size.height, size.what);
        sizes += line;
    }
    return "usage: tunnelcap PROGRAM [options]\n"
           "Runs one of the tunnel programs without a display and records its frames.\n"
           "PROGRAM is one of: " +
           ProgramList() +
           ".\n"
           "\n"
           "Frames (the run ends as a key press would end it):\n"
           "  --frames N      run frames 1..N (default: up to the first frame output; ten seconds\n"
           "                  for --gif and --video)\n"
           "  --from K        output only frames K..N (default 1); earlier frames are still run\n"
           "  --start T       output from time T: the first frame whose display starts at T or later\n"
           "  --length T      output the frames whose display starts within T of the start\n"
           "  A time T is seconds (12, 12.5 or 12.5s), minutes and seconds (1:02.5) or hours,\n"
           "  minutes and seconds (1:00:00). Frame n starts at (n - 1) / 70.086 s: --start 10\n"
           "  --length 5 is frames 702..1052. Give --start or --from, and --length or --frames,\n"
           "  not both.\n"
           "\n"
           "Outputs (several may be given; they all come from the same run):\n"
           "  --crc           one line per frame on standard output: the frame number and the\n"
           "                  CRC-32 of its 64000-byte screen page in 8 lowercase hex digits\n"
           "  --raw FILE      the 64000-byte screen page of each frame, one after another\n"
           "  --palette FILE  the 768-byte palette: 6-bit red, green, blue of entries 0..255\n"
           "  --png PATTERN   one PNG per frame; PATTERN ends in .png and holds one printf integer\n"
           "                  conversion for the frame number, such as %04d\n"
           "  --gif FILE      an animation that loops, for posting; its name's ending picks the kind:\n"
           "                  .gif (GIF), .apng (animated PNG), .webp (animated WebP, lossless)\n"
           "  --video FILE    a video, every frame at 70.086 frames a second; its name's ending\n"
           "                  picks the kind: .mkv is lossless (FFV1), .mp4 is H.264, .webm is VP9,\n"
           "                  .mov is ProRes 4444 (for editors); with no ending to tell by (-, or a\n"
           "                  pipe or device), .mkv\n"
           "  FILE may be - for standard output. Files appear only once complete; a pipe, socket\n"
           "  or device named by its path is written as it is.\n"
           "\n"
           "Animation and video:\n"
           "  --rate R        --video: native (the default: 125875/1796, 70.086 a second), 60 or 50;\n"
           "                  --gif: 50 (the default), 33 (33 1/3), 25 or 20, whole hundredths\n"
           "                  apart; each picture shows the frame on the display at its middle\n"
           "  --quality Q     .mp4 and .webm: high (the default; visually lossless, for uploads) or\n"
           "                  lossless (every pixel kept; fewer players take it)\n"
           "\n"
           "Pictures (PNG, --gif and --video):\n"
           "  --aspect A      4:3 (the default; a bare --aspect means it too): the shape of the\n"
           "                  monitor, each pixel 1.2 times as tall as wide; square: square\n"
           "                  pixels, a 16:10 picture\n"
           "  By default the pictures are the page's own 320x200 pixels: a video or GIF in 4:3\n"
           "  says that its pixels are 5/6 as wide as tall (players show it 4:3; browsers ignore\n"
           "  it in a GIF); .apng and .webp, which have no place for that, are 320x240; a PNG is\n"
           "  the exact 320x200 page.\n"
           "  --scale S       enlarge S times (1..8), repeating pixels; 4:3 is 320x240 per scale\n"
           "  --size WxH      a picture of W x H (each side up to 16384), the page in its shape as\n"
           "                  large as fits, centred on black; or a size by name:\n" +
           sizes +
           "                  A whole multiple of the page (1600x1200 in 4:3) repeats pixels;\n"
           "                  otherwise video, PNG and WebP scale sharp bilinear (whole steps, then\n"
           "                  a linear one that mixes only the pixels at the page pixels' edges),\n"
           "                  while GIF and APNG, which keep to the palette, repeat pixels as evenly\n"
           "                  as they go. Give --size or --scale, not both.\n"
           "  With --quality high, colour is stored at half resolution (4:2:0, what players and\n"
           "  sites expect) only from twice the page up, so that it never spreads across a pixel.\n"
           "\n"
           "Examples:\n"
           "  tunnelcap glowtunnel --frames 600 --crc > glowtunnel.crc\n"
           "  tunnelcap twintunnel --frames 100 --raw frames.raw\n"
           "  tunnelcap bandtunnel --palette bandtunnel.pal\n"
           "  tunnelcap pulsetunnel --from 200 --size 1080p --png still-%04d.png\n"
           "  tunnelcap glowtunnel --length 4 --scale 1 --rate 33 --gif post.gif   (320x240, under 1 MB)\n"
           "  tunnelcap glowtunnel --length 4 --scale 1 --gif post.webp    (the same as WebP)\n"
           "  tunnelcap glowtunnel --length 100 --video master.mkv             (lossless master)\n"
           "  tunnelcap glowtunnel --start 1:00 --length 30 --rate 60 --size 1080p --video upload.mp4\n"
           "  tunnelcap glowtunnel --length 30 --size phone --video phone.mp4\n"
           "\n"
           "  --help, --version  show this text, or the version\n"
           "Exit status: 0 when done, 1 when the program stopped by itself, 2 for a bad command\n"
           "line or an output that cannot be written.\n";
}

}  // namespace tunnel::capture
