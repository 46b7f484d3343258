// The screen saver's command line as Windows writes it (platforms/windows/saver_command_line.h),
// which needs no Windows to be read.
#include <gtest/gtest.h>

#include "windows/saver_command_line.h"

namespace tunnel::windows {
namespace {

TEST(SaverCommandLine, TakesEverySpellingWindowsUses) {
    struct Case {
        std::vector<std::string_view> arguments;
        SaverAction action;
        std::uint64_t window;
    };
    const Case cases[] = {
        {{}, SaverAction::Configure, 0},  // opened from Explorer, or "Configure" on older systems
        {{"/s"}, SaverAction::Run, 0},
        {{"/S"}, SaverAction::Run, 0},
        {{"-s"}, SaverAction::Run, 0},
        {{"/p", "1234"}, SaverAction::Preview, 1234},
        {{"/P", "1234"}, SaverAction::Preview, 1234},
        {{"/p:1234"}, SaverAction::Preview, 1234},
        {{"-p:4294967295"}, SaverAction::Preview, 4294967295},
        {{"/p1234"}, SaverAction::Preview, 1234},
        {{"/c"}, SaverAction::Configure, 0},
        {{"/C:5678"}, SaverAction::Configure, 5678},
        {{"/c", "5678"}, SaverAction::Configure, 5678},
        {{"-c"}, SaverAction::Configure, 0},
        {{"/?"}, SaverAction::Help, 0},
        {{"-?"}, SaverAction::Help, 0},
    };
    for (const Case& c : cases) {
        std::string error;
        const auto command = ParseSaverCommandLine(c.arguments, error);
        ASSERT_TRUE(command) << (c.arguments.empty() ? "" : c.arguments[0]) << ": " << error;
        EXPECT_EQ(command->action, c.action) << c.arguments[0];
        EXPECT_EQ(command->window, c.window) << c.arguments[0];
    }
}

TEST(SaverCommandLine, RefusesWhatItDoesNotTakeWithOneLineNamingIt) {
    const std::pair<std::vector<std::string_view>, std::string> cases[] = {
        {{"/x"}, "unknown screen saver option '/x'"},
        {{"/a", "1234"}, "unknown screen saver option '/a'"},  // the old password change
        {{"--fullscreen"}, "unknown screen saver option '--fullscreen'"},
        {{"s"}, "unknown screen saver option 's'"},
        {{"/"}, "unknown screen saver option '/'"},
        {{"/p"}, "/p takes the handle of the window to draw into"},
        {{"/p:"}, "/p takes the handle of the window to draw into"},
        {{"/p", "0"}, "/p takes a window's handle, a decimal number; not '0'"},
        {{"/p", "0x1f"}, "/p takes a window's handle, a decimal number; not '0x1f'"},
        {{"/p:-12"}, "not '-12'"},
        {{"/p", "99999999999999999999999"}, "not '99999999999999999999999'"},
        {{"/s:12"}, "/s takes no window; not '/s:12'"},
        {{"/s", "12"}, "unexpected argument '12'"},
        {{"/p", "12", "/s"}, "unexpected argument '/s'"},
        {{"/c:abc"}, "/c takes a window's handle, a decimal number; not 'abc'"},
        {{"/?", "/s"}, "unexpected argument '/s'"},
        {{"/?x"}, "unknown screen saver option '/?x'"},
    };
    for (const auto& [arguments, message] : cases) {
        std::string error;
        EXPECT_FALSE(ParseSaverCommandLine(arguments, error)) << message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    EXPECT_EQ(SaverUsageLine("glowtunnel"), "usage: glowtunnel.scr /s | /p HWND | /c | /?");
}

}  // namespace
}  // namespace tunnel::windows
