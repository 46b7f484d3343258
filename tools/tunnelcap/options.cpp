#include "options.h"

#include <charconv>
#include <climits>
#include <cstdio>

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

}  // namespace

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

    bool seen[16] = {};
    enum Option { Frames, From, Crc, Raw, Palette, Png, Gif, Scale, Aspect };
    struct Known {
        std::string_view name;
        Option option;
        bool takesValue;
    };
    static constexpr Known kKnown[] = {
        {"--frames", Frames, true}, {"--from", From, true},   {"--crc", Crc, false},
        {"--raw", Raw, true},       {"--palette", Palette, true}, {"--png", Png, true},
        {"--gif", Gif, true},       {"--scale", Scale, true}, {"--aspect", Aspect, false},
    };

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

        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const Known* known = nullptr;
        for (const Known& k : kKnown) {
            if (k.name == name) known = &k;
        }
        if (!known) {
            error = "unknown option '" + std::string(name) + "' (see --help)";
            return std::nullopt;
        }
        if (seen[known->option]) {
            error = std::string(name) + " is given more than once";
            return std::nullopt;
        }
        seen[known->option] = true;

        std::string_view value;
        if (!known->takesValue) {
            if (equals != std::string_view::npos) {
                error = std::string(name) + " takes no value";
                return std::nullopt;
            }
        } else if (equals != std::string_view::npos) {
            value = argument.substr(equals + 1);
        } else if (a + 1 < arguments.size()) {
            value = arguments[++a];
        } else {
            error = std::string(name) + " needs a value";
            return std::nullopt;
        }
        if (known->takesValue && value.empty()) {
            error = std::string(name) + " needs a value";
            return std::nullopt;
        }

        long number = 0;
        switch (known->option) {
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
        case Crc: options.crc = true; break;
        case Aspect: options.aspect = true; break;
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
    if (options.from > options.frames) {
        error = "--from " + std::to_string(options.from) + " is beyond --frames " + std::to_string(options.frames);
        return std::nullopt;
    }
    if (!options.crc && options.raw.empty() && options.palette.empty() && options.gif.empty() && !options.png) {
        error = "nothing to record: give --crc, --raw, --palette, --png or --gif (see --help)";
        return std::nullopt;
    }
    const int toStandardOutput = options.crc + IsStandardOutput(options.raw) + IsStandardOutput(options.palette) +
                                 IsStandardOutput(options.gif);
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
           "Frames:\n"
           "  --frames N      run frames 1..N (default 1); the run ends as a key press would end it\n"
           "  --from K        output only frames K..N (default 1); earlier frames are still run\n"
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
           "  FILE may be - for standard output. Files appear only once complete.\n"
           "\n"
           "Pictures:\n"
           "  --scale S       enlarge PNG and GIF output S times (1..8), with sharp pixels\n"
           "  --aspect        show PNG and GIF output in the monitor's 4:3 shape (320x240 per scale)\n"
           "\n"
           "Examples:\n"
           "  tunnelcap glowtunnel --frames 600 --crc > glowtunnel.crc\n"
           "  tunnelcap twintunnel --frames 100 --raw frames.raw\n"
           "  tunnelcap bandtunnel --palette bandtunnel.pal\n"
           "  tunnelcap pulsetunnel --frames 200 --from 200 --scale 2 --aspect --png still-%04d.png\n"
           "  tunnelcap checkertunnel --frames 280 --from 141 --gif checkertunnel.gif\n"
           "\n"
           "Exit status: 0 when done, 1 when the program stopped by itself, 2 for a bad command\n"
           "line or an output that cannot be written.\n";
}

}  // namespace tunnel::capture
