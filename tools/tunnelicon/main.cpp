// tunnelicon: draws a program's icons, at build time, from a frame of the program.
//   tunnelicon PROGRAM FRAME FOLDER SIZE...
// writes FOLDER/SIZExSIZE/apps/PROGRAM.png for each size (the layout of the hicolor icon theme).
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "headless.h"
#include "icon.h"
#include "main_program.h"
#include "media/output_file.h"
#include "media/pictures.h"
#include "process/exit_codes.h"
#include "process/temporary_name.h"
#include "programs.h"

namespace {

constexpr int kLargestSize = 1024;

int Fail(const std::string& message) {
    std::fprintf(stderr, "tunnelicon: %s\n", message.c_str());
    return tunnel::kExitUsage;
}

bool ParseNumber(std::string_view text, long low, long high, long& value) {
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    return result == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Makes the folder and those above it.
bool MakeFolders(const std::string& path, std::string& error) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            error = "cannot make '" + folder + "': " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) return true;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tunnel;
    if (argc < 5) return Fail("usage: tunnelicon PROGRAM FRAME FOLDER SIZE...");
    const TunnelConfig* config = FindProgram(argv[1]);
    if (!config) return Fail(std::string("unknown program '") + argv[1] + "'");
    long frame = 0;
    if (!ParseNumber(argv[2], 1, 1'000'000, frame)) return Fail(std::string("no frame '") + argv[2] + "'");

    // The program's own main program, ended as a key ends it, during the frame.
    auto platform = std::make_unique<Platform>();
    auto state = std::make_unique<TunnelState>();
    platform->keysAtFrame.emplace(frame, ' ');
    RunTunnel(*config, *platform, *state);
    if (platform->framesShown != frame) return Fail("the program ended before frame " + std::to_string(frame));

    const std::string folder = argv[3];
    for (int a = 4; a < argc; ++a) {
        long size = 0;
        if (!ParseNumber(argv[a], 1, kLargestSize, size)) return Fail(std::string("no icon size '") + argv[a] + "'");
        const std::string side = std::to_string(size);
        const std::string apps = folder + "/" + side + "x" + side + "/apps";
        std::string error;
        if (!MakeFolders(apps, error)) return Fail(error);
        const std::vector<std::uint8_t> icon =
            icon::DrawIcon(platform->screen.data(), platform->palette.data(), static_cast<int>(size));
        media::OutputFile file;
        const std::string path = apps + "/" + config->name + ".png";
        if (!file.Open(path, tunnel::RunToken("tunnelicon")) ||
            !media::WriteRgbaPng(file, icon.data(), static_cast<int>(size), static_cast<int>(size), error) ||
            !file.Close() || !file.Commit()) {
            return Fail(file.Failed() ? file.Error() : error);
        }
    }
    return tunnel::kExitDone;
}
