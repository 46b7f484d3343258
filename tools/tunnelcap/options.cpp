#include "options.h"

#include <sys/stat.h>

#include <charconv>
#include <climits>
#include <cstdio>

#include "desktop/long_options.h"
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

std::optional<Options> ParseOptions(const std::vector<std::string_view>& arguments, std::string& error) {
    Options options;
    for (std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h") {
            options.help = true;
            return options;
        }
    }

    enum Option { Frames, From, Start, Length, Crc, Raw, Palette, Png, Gif, Video, Quality, Rate, Scale, Aspect, Count };
    static constexpr LongOption<Option> kKnown[] = {
        {"--frames", Frames, true}, {"--from", From, true},       {"--start", Start, true},
        {"--length", Length, true}, {"--crc", Crc, false},        {"--raw", Raw, true},
        {"--palette", Palette, true}, {"--png", Png, true},       {"--gif", Gif, true},
        {"--video", Video, true},   {"--quality", Quality, true}, {"--rate", Rate, true},
        {"--scale", Scale, true},   {"--aspect", Aspect, false},
    };
    bool seen[Count] = {};
    long long start = 0, length = 0;
    std::string startText, lengthText, qualityText;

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
            if (!container && (value == "-" || IsStream(std::string(value)))) container = VideoContainer::Matroska;
            if (!container) {
                error = "--video: '" + std::string(value) +
                        "' ends in neither .mkv nor .mp4 (the name's ending picks the kind of video)";
                return std::nullopt;
            }
            options.video = std::string(value);
            options.container = *container;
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
        case Rate:
            if (value == "native") {
                options.rate = kRefreshRate;
            } else if (value == "60" || value == "50") {
                options.rate = {value == "60" ? 60 : 50, 1};
            } else {
                error = "--rate: '" + std::string(value) + "' is none of native, 60 and 50";
                return std::nullopt;
            }
            break;
        case Crc: options.crc = true; break;
        case Aspect: options.aspect = true; break;
        case Count: break;
        case Raw: options.raw = std::string(value); break;
        case Palette: options.palette = std::string(value); break;
        case Gif: options.gif = std::string(value); break;
        case Png:
            options.png = FramePattern::Parse(value, error);
            if (!options.png) return std::nullopt;
            break;
        }
    }

    if (!haveProgram) {
        error = "no program named (" + ProgramList() + "; see --help)";
        return std::nullopt;
    }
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
    }
    if (seen[Length]) {
        // The frames whose display starts before the start plus the length.
        const long long last = seen[Start] ? FirstFrameAt(start + length) - 1
                                           : options.from - 1 + (FirstFrameAt(length) - 1);
        if (last < options.from) {
            error = OptionAndValue("--start", startText) + " " + OptionAndValue("--length", lengthText) +
                    ": no frame starts in that time (one starts every 14.268 ms)";
            return std::nullopt;
        }
        if (last > kMaxFrames) {
            error = OptionAndValue("--length", lengthText) + " goes beyond the last frame that can be recorded";
            return std::nullopt;
        }
        options.frames = static_cast<long>(last);
    } else if (!seen[Frames]) {
        options.frames = options.from;  // one frame
    }
    if (options.from > options.frames) {
        error = (seen[Start] ? OptionAndValue("--start", startText) + " (frame " + std::to_string(options.from) + ")"
                             : "--from " + std::to_string(options.from)) +
                " is beyond --frames " + std::to_string(options.frames);
        return std::nullopt;
    }
    if (options.video.empty() && (seen[Quality] || seen[Rate])) {
        error = std::string(seen[Quality] ? "--quality" : "--rate") + " applies to --video only";
        return std::nullopt;
    }
    if (seen[Quality] && options.container == VideoContainer::Matroska) {
        error = "--quality " + qualityText + " applies to .mp4 only; .mkv is always lossless";
        return std::nullopt;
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
    return options;
}

std::string UsageText() {
    return "usage: tunnelcap PROGRAM [options]\n"
           "Runs one of the tunnel programs without a display and records its frames.\n"
           "PROGRAM is one of: " +
           ProgramList() +
           ".\n"
           "\n"
           "Frames (the run ends as a key press would end it):\n"
           "  --frames N      run frames 1..N (default: up to the first frame output)\n"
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
           "  --png PATTERN   one indexed PNG per frame; PATTERN holds one printf integer\n"
           "                  conversion for the frame number, such as %04d\n"
           "  --gif FILE      one animated GIF, looping, at the programs' real 70.086 frames\n"
           "                  per second (frames are dropped to the 50 per second browsers play)\n"
           "  --video FILE    a video, every frame at 70.086 frames a second; its name's ending\n"
           "                  picks the kind: .mkv is lossless (FFV1), .mp4 is H.264; with no name\n"
           "                  (-, or a pipe or device by a name without the ending), .mkv\n"
           "  FILE may be - for standard output. Files appear only once complete; a pipe, socket\n"
           "  or device named by its path is written as it is.\n"
           "\n"
           "Video:\n"
           "  --quality Q     .mp4 only: high (the default; visually lossless, for uploads) or\n"
           "                  lossless (every pixel kept; fewer players take it)\n"
           "  --rate R        native (the default: 125875/1796, 70.086 a second), 60 or 50; at 60\n"
           "                  and 50 each video frame shows the frame on the display at its middle\n"
           "\n"
           "Pictures:\n"
           "  --scale S       enlarge PNG, GIF and video S times (1..8), with sharp pixels\n"
           "  --aspect        show PNG, GIF and video in the monitor's 4:3 shape (320x240 per scale)\n"
           "  With --quality high, colour is stored at half resolution (4:2:0, what players and\n"
           "  sites expect) only from --scale 2 up, so that it never spreads across a pixel.\n"
           "\n"
           "Examples:\n"
           "  tunnelcap glowtunnel --frames 600 --crc > glowtunnel.crc\n"
           "  tunnelcap twintunnel --frames 100 --raw frames.raw\n"
           "  tunnelcap bandtunnel --palette bandtunnel.pal\n"
           "  tunnelcap pulsetunnel --from 200 --scale 2 --aspect --png still-%04d.png\n"
           "  tunnelcap checkertunnel --start 2 --length 2 --gif checkertunnel.gif\n"
           "  tunnelcap glowtunnel --length 100 --video master.mkv             (lossless master)\n"
           "  tunnelcap glowtunnel --length 100 --scale 3 --aspect --video upload.mp4   (upload)\n"
           "  tunnelcap glowtunnel --start 1:00 --length 30 --rate 60 --scale 3 --aspect --video cut.mp4\n"
           "\n"
           "Exit status: 0 when done, 1 when the program stopped by itself, 2 for a bad command\n"
           "line or an output that cannot be written.\n";
}

}  // namespace tunnel::capture
