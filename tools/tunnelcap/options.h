// The command line of tunnelcap.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tunnel::capture {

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
    long from = 1;    // frames from..frames are output
    bool crc = false;
    std::string raw;      // "" when not asked for; "-" is standard output
    std::string palette;
    std::string gif;
    std::optional<FramePattern> png;
    int scale = 1;
    bool aspect = false;
    bool help = false;

    long OutputFrames() const { return frames - from + 1; }
    // The output that goes to standard output, such as "--crc" or "--raw -"; "" for none.
    std::string StandardOutputUser() const {
        if (crc) return "--crc";
        if (raw == "-") return "--raw -";
        if (palette == "-") return "--palette -";
        if (gif == "-") return "--gif -";
        return "";
    }
    bool WritesToStandardOutput() const { return !StandardOutputUser().empty(); }
};

// The options of argv[1..], or an error message of one line.
std::optional<Options> ParseOptions(const std::vector<std::string_view>& arguments, std::string& error);

// The usage text of --help.
std::string UsageText();

}  // namespace tunnel::capture
