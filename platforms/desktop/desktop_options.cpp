#include "desktop_options.h"

#include <charconv>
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

std::string UsageLine(std::string_view program, const DesktopOffers& offers) {
    return "usage: " + std::string(program) + " [--fullscreen] [--window WxH] [--scale fit|integer] [--aspect 4:3|square]" +
           (offers.vsync ? " [--vsync on|off]" : "") + " [--help] [--version]";
}

std::string HelpText(std::string_view program, const DesktopOffers& offers) {
    const std::string name(program);
    const std::string vsync = offers.vsync ? "  --vsync on|off        on: show the frames in step with the display's refresh; off: at\n"
                                             "                        the mode's 70.086 Hz; by default in step where the display offers\n"
                                             "                        it through a hardware renderer\n"
                                           : "";
    const std::string video =
        offers.video ? "Ctrl+Shift+F5 starts and stops a video of every frame shown from then on, lossless at\n"
                       "70.086 frames a second, as " + name + "-DATE-TIME.mkv in the current folder (Ctrl+Alt+F5\n"
                       "does the same where the desktop lets it through).\n"
                     : "";
    const std::string hack =
        offers.xscreensaver ? "\n"
                              "As an XScreenSaver hack, the picture fills a window it is given, takes no keys and ends on\n"
                              "SIGTERM or when the window goes:\n"
                              "  -root, --root         draw into XScreenSaver's window (XSCREENSAVER_WINDOW), or else into\n"
                              "                        the root window\n"
                              "  -window-id ID, --window-id ID\n"
                              "                        draw into the X window ID (such as 0x2a00007)\n"
                              "  Of the options above only --scale and --aspect go with these.\n"
                            : "";
    return UsageLine(program, offers) + "\n"
           "Flies through the tunnel until a key is pressed.\n"
           "\n"
           "  --fullscreen          start in full screen\n"
           "  --window WxH          open the window W x H pixels large (inside its frame); by default\n"
           "                        960x720 (960x600 with square pixels), or 640x480 or 320x240 (640x400,\n"
           "                        320x200) on a screen too small for it\n"
           "  --scale fit|integer   fit: the largest picture the window holds (the default);\n"
           "                        integer: the picture's height a whole multiple of 200 rows, so\n"
           "                        that every row is equally tall\n"
           "  --aspect 4:3|square   4:3: the shape of the monitor the mode was made for, each pixel\n"
           "                        1.2 times as tall as wide (the default); square: square pixels,\n"
           "                        a 16:10 picture\n" +
           vsync +
           "  --help                show this text\n"
           "  --version             show the version\n"
           "\n"
           "Keys: any key ends the program. Alt+Enter switches between the window and the full screen.\n"
           "Ctrl+F5 saves the picture shown as " + name + "-FRAME.png in the current folder.\n" +
           video + hack;
}

std::optional<DesktopOptions> ParseDesktopOptions(const std::vector<std::string_view>& arguments,
                                                  std::string& error, const DesktopOffers& offers) {
    DesktopOptions options;
    enum Option { Fullscreen, Window, Scale, Aspect, Vsync, Help, Version, Root, WindowId, Count };
    static constexpr LongOption<Option> kKnown[] = {
        {"--fullscreen", Fullscreen, false}, {"--window", Window, true}, {"--scale", Scale, true},
        {"--aspect", Aspect, true},          {"--vsync", Vsync, true},   {"--help", Help, false},
        {"--version", Version, false},       {"--root", Root, false},    {"--window-id", WindowId, true},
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
            if (!ParseSize(value, options.windowWidth, options.windowHeight)) {
                error = "--window takes a size WxH, such as 960x720, each side 1.." +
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
        for (const auto& [option, name] : {std::pair{Fullscreen, "--fullscreen"}, {Window, "--window"}, {Vsync, "--vsync"}}) {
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
