#include "screenshot.h"

#include <sys/stat.h>

#include <cstdio>

#include "output_file.h"
#include "page.h"
#include "pictures.h"

namespace tunnel::desktop {

namespace {

constexpr int kMostAttempts = 9999;

bool Exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

}  // namespace

std::string ScreenshotName(std::string_view program, long frame, int attempt) {
    std::string name = std::string(program) + "-" + std::to_string(frame);
    if (attempt > 1) name += "-" + std::to_string(attempt);
    return name + ".png";
}

bool WriteScreenshot(std::string_view program, const ShownFrame& frame, const std::string& folder, std::string& name,
                     std::string& error) {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    int attempt = 1;
    const auto target = [&] { return prefix + ScreenshotName(program, frame.number, attempt); };
    while (Exists(target())) {
        if (++attempt > kMostAttempts) {
            error = "cannot write '" + prefix + ScreenshotName(program, frame.number, 1) + "': it and all names up to -" +
                    std::to_string(kMostAttempts) + " exist";
            return false;
        }
    }

    const std::string token = capture::RunToken();
    capture::OutputFile file;
    if (!file.Open(target(), token, capture::OutputFile::Kind::Series)) {
        error = file.Error();
        return false;
    }
    std::string encoderError;
    const bool written = capture::WritePng(file, frame.pixels.data(), kPageWidth, kPageHeight, frame.palette.data(),
                                           encoderError);
    if (!written || !file.Close()) {
        error = file.Failed() ? file.Error() : "cannot write '" + target() + "': " + encoderError;
        return false;  // the file removes its temporary
    }
    const std::string temporary = capture::TemporaryName(target(), token);
    file.Release();
    // A name taken since it was looked at is passed over.
    const auto names = [&](int n) { return prefix + ScreenshotName(program, frame.number, n); };
    return capture::PlaceWithoutReplacing(temporary, names, attempt, kMostAttempts, name, error);
}

}  // namespace tunnel::desktop
