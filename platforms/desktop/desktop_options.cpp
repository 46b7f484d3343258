#include "desktop_options.h"

#include <charconv>
#include <iterator>
#include <utility>

#include "process/long_options.h"

namespace tunnel::desktop {

namespace {

bool ParseSide(std::string_view text, int& side) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return false;
    long value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result != std::errc() || end != text.data() + text.size() || value < 1 || value > kLargestWindowSide) {
        return false;
    }
    side = static_cast<int>(value);
    return true;
}

bool ParseSize(std::string_view text, int& width, int& height) {
    const std::size_t x = text.find('x');
    return x != std::string_view::npos && ParseSide(text.substr(0, x), width) && ParseSide(text.substr(x + 1), height);
}

// XScreenSaver's own spelling of its options, with one dash, as the long options they are.
std::string_view Respelled(std::string_view argument, std::string& storage) {
    for (std::string_view name : {"-root", "-window-id"}) {
        if (argument.substr(0, name.size()) == name &&
            (argument.size() == name.size() || argument[name.size()] == '=')) {
            storage = "-" + std::string(argument);
            return storage;
        }
    }
    return argument;
}

}  // namespace

bool ParseWindowId(std::string_view text, unsigned long& id) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    if (text.empty() || text.size() > 10) return false;
    unsigned long value = 0;
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (result != std::errc() || end != text.data() + text.size() || value == 0 || value > kLargestWindowId) return false;
    id = value;
    return true;
}

bool ScreensaverWindowId(const DesktopOptions& options, const char* environment, unsigned long& window,
                       std::string& error) {
    // xscreensaver-settings previews a hack by adding -window-id to its command, -root and all.
    window = options.windowId;
    if (window != 0 || !options.root || !environment) return true;
    if (ParseWindowId(environment, window)) return true;
    error = "XSCREENSAVER_WINDOW is '" + std::string(environment) + "', which is no X window id";
    return false;
}

namespace {

std::string Synopsis(const DesktopOffers& offers) {
    return std::string("[--fullscreen] [--size WxH] [--scale fit|integer] [--aspect 4:3|square]") +
           (offers.vsync ? " [--vsync on|off]" : "") + " [--help] [--version]";
}

}  // namespace

namespace {

// The help's lines, section by section, each under what a platform must offer for it. Written as
// one table (rather than built entry by entry) it costs the Windows programs a loop, not the code
// of every string.
enum class Needs { Nothing, Vsync, Video, XScreenSaver };
struct HelpLine {
    int section;  // of kSections
    Needs needs;
    const char* names;
    const char* value;
    const char* text;  // "{program}" stands for the program's name
    const char* offers;
};
constexpr const char* kSections[][2] = {{"Options", ""}, {"Keys", "KEYS"}, {"As an XScreenSaver hack", ""}};
constexpr HelpLine kHelpLines[] = {
    {0, Needs::Nothing, "--fullscreen", "", "start in full screen", ""},
    {0, Needs::Nothing, "--size", "WxH",
     "open the window W x H pixels large (inside its frame); by default 960x720 (960x600 with square pixels), "
     "or 640x480 or 320x240 (640x400, 320x200) on a screen too small for it",
     ""},
    {0, Needs::Nothing, "--scale", "fit|integer",
     "fit: the largest picture the window holds (the default); integer: the picture's height a whole multiple "
     "of 200 rows, so that every row is equally tall",
     "fit integer"},
    {0, Needs::Nothing, "--aspect", "4:3|square",
     "4:3: the shape of the monitor the mode was made for, each pixel 1.2 times as tall as wide (the default); "
     "square: square pixels, a 16:10 picture",
     "4:3 square"},
    {0, Needs::Vsync, "--vsync", "on|off",
     "on: show the frames in step with the display's refresh; off: at the mode's 70.086 Hz; by default in step "
     "where the display offers it through a hardware renderer",
     "on off"},
    {0, Needs::Nothing, "--help", "", "show this text", ""},
    {0, Needs::Nothing, "--version", "", "show the version", ""},
    {1, Needs::Nothing, "any key", "", "ends the program, once the frame in progress has been shown", ""},
    {1, Needs::Nothing, "Alt+Enter", "", "switches between the window and the full screen", ""},
    {1, Needs::Nothing, "Ctrl+F5", "",
     "saves the picture shown as {program}-FRAME.png in the current folder, the exact 320x200 frame, and says "
     "the tunnelcap command that renders the same frame at any size",
     ""},
    {1, Needs::Video, "Ctrl+Shift+F5", "",
     "starts and stops a video of every frame shown from then on, lossless at 70.086 frames a second, as "
     "{program}-DATE-TIME.mkv in the current folder (Ctrl+Alt+F5 does the same where the desktop lets it "
     "through)",
     ""},
    {2, Needs::XScreenSaver, "", "",
     "The picture fills a window it is given; it takes no keys and ends on SIGTERM or when the window goes.", ""},
    {2, Needs::XScreenSaver, "-root, --root", "",
     "draw into XScreenSaver's window (XSCREENSAVER_WINDOW), or else into the root window", ""},
    {2, Needs::XScreenSaver, "-window-id, --window-id", "ID", "draw into the X window ID (such as 0x2a00007)", ""},
    {2, Needs::XScreenSaver, "", "", "Of the options above only --scale and --aspect go with these.", ""},
};

bool Offered(Needs needs, const DesktopOffers& offers) {
    switch (needs) {
    case Needs::Nothing: return true;
    case Needs::Vsync: return offers.vsync;
    case Needs::Video: return offers.video;
    case Needs::XScreenSaver: return offers.xscreensaver;
    }
    return false;
}

}  // namespace

CommandHelp DesktopHelp(std::string_view program, const DesktopOffers& offers) {
    CommandHelp help;
    help.name = std::string(program);
    help.synopses.push_back(Synopsis(offers));
    if (offers.xscreensaver) {
        help.synopses.push_back("-root [--scale fit|integer] [--aspect 4:3|square]");
        help.synopses.push_back("-window-id ID [--scale fit|integer] [--aspect 4:3|square]");
    }
    help.summary = "Flies through the tunnel until a key is pressed.";
    for (int section = 0; section < static_cast<int>(std::size(kSections)); ++section) {
        HelpSection part;
        for (const HelpLine& line : kHelpLines) {
            if (line.section != section || !Offered(line.needs, offers)) continue;
            std::string_view text = line.text;
            const std::size_t at = text.find("{program}");
            if (at != std::string_view::npos) {
                text = help.Keep(std::string(text.substr(0, at)) + std::string(program) +
                                 std::string(text.substr(at + 9)));
            }
            part.entries.push_back({line.names, line.value, text, line.offers});
        }
        if (part.entries.empty()) continue;
        part.heading = kSections[section][0];
        part.manSection = kSections[section][1];
        help.sections.push_back(std::move(part));
    }
    help.exitStatus = offers.xscreensaver
                          ? "0 after a key (or, as a hack, SIGTERM); 1 when there is no display; 2 for a bad command line."
                          : "0 after a key; 1 when there is no window; 2 for a bad command line.";
    return help;
}

std::string UsageLine(std::string_view program, const DesktopOffers& offers) {
    return "usage: " + std::string(program) + " " + Synopsis(offers);
}

std::string HelpText(std::string_view program, const DesktopOffers& offers) {
    return tunnel::HelpText(DesktopHelp(program, offers));
}

std::optional<DesktopOptions> ParseDesktopOptions(const std::vector<std::string_view>& arguments,
                                                  std::string& error, const DesktopOffers& offers) {
    DesktopOptions options;
    // --window is the window's size as it was spelt before: refused, with what to write now.
    enum Option { Fullscreen, Size, Scale, Aspect, Vsync, Help, Version, Root, WindowId, Window, Count };
    static constexpr LongOption<Option> kKnown[] = {
        {"--fullscreen", Fullscreen, false}, {"--size", Size, true},   {"--scale", Scale, true},
        {"--aspect", Aspect, true},          {"--vsync", Vsync, true}, {"--help", Help, false},
        {"--version", Version, false},       {"--root", Root, false},  {"--window-id", WindowId, true},
        {"--window", Window, true},
    };
    bool seen[Count] = {};

    std::vector<std::string> respelled(arguments.size());
    std::vector<std::string_view> spelled(arguments.size());
    // Only where a hack's options are taken: elsewhere -root is an unknown option as typed.
    for (std::size_t a = 0; a < arguments.size(); ++a) {
        spelled[a] = offers.xscreensaver ? Respelled(arguments[a], respelled[a]) : arguments[a];
    }

    for (std::size_t a = 0; a < spelled.size(); ++a) {
        const std::string_view argument = spelled[a];
        if (argument == "-h") {
            options.help = true;
            continue;
        }
        if (argument.size() < 3 || argument.substr(0, 2) != "--") {
            error = (argument.size() > 1 && argument[0] == '-' ? "unknown option '" : "unexpected argument '") +
                    std::string(argument) + "'";
            return std::nullopt;
        }
        TakenOption<Option> taken;
        if (!TakeLongOption(spelled, a, kKnown, seen, "", taken, error)) return std::nullopt;
        const Option option = taken.known->option;
        if ((option == Vsync && !offers.vsync) || ((option == Root || option == WindowId) && !offers.xscreensaver)) {
            error = "unknown option '" + std::string(taken.name) + "'";
            return std::nullopt;
        }
        const std::string_view value = taken.value;

        const std::string quoted = "'" + std::string(value) + "'";
        switch (taken.known->option) {
        case Fullscreen: options.fullscreen = true; break;
        case Help: options.help = true; break;
        case Version: options.version = true; break;
        case Root: options.root = true; break;
        case WindowId:
            if (!ParseWindowId(value, options.windowId)) {
                error = "--window-id takes an X window id, such as 0x2a00007" +
                        (value.empty() ? std::string() : "; not " + quoted);
                return std::nullopt;
            }
            break;
        case Window:
            error = "the window's size is --size now: write --size " + (value.empty() ? std::string("WxH") : std::string(value));
            return std::nullopt;
        case Size:
            if (!ParseSize(value, options.windowWidth, options.windowHeight)) {
                error = "--size takes a size WxH, such as 960x720, each side 1.." +
                        std::to_string(kLargestWindowSide) + (value.empty() ? "" : "; not " + quoted);
                return std::nullopt;
            }
            break;
        case Scale:
            if (value == "fit") {
                options.scale = ScaleMode::Fit;
            } else if (value == "integer") {
                options.scale = ScaleMode::Integer;
            } else {
                error = "--scale takes fit or integer" + (value.empty() ? std::string() : ", not " + quoted);
                return std::nullopt;
            }
            break;
        case Aspect:
            if (!TakeAspect(value, options.aspect, error)) return std::nullopt;
            break;
        case Vsync:
            if (value == "on") {
                options.vsync = VsyncChoice::On;
            } else if (value == "off") {
                options.vsync = VsyncChoice::Off;
            } else {
                error = "--vsync takes on or off" + (value.empty() ? std::string() : ", not " + quoted);
                return std::nullopt;
            }
            break;
        case Count: break;
        }
    }
    if (options.Screensaver()) {
        // XScreenSaver's window is its own: its size, its screen and its pace are not the program's.
        for (const auto& [option, name] : {std::pair{Fullscreen, "--fullscreen"}, {Size, "--size"}, {Vsync, "--vsync"}}) {
            if (!seen[option]) continue;
            error = std::string(name) + " is for a window of the program's own, not with " +
                    (seen[WindowId] ? "--window-id" : "--root");
            return std::nullopt;
        }
    }
    return options;
}

std::string VersionText(std::string_view program, std::string_view system) {
    return std::string(program) + " " TUNNEL_VERSION " (" + std::string(system) + ")\n";
}

}  // namespace tunnel::desktop
