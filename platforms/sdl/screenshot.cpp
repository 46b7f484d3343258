#include "screenshot.h"

#include <cstdio>

#include "desktop/rerender_command.h"
#include "media/output_file.h"
#include "media/pictures.h"
#include "page.h"
#include "process/temporary_name.h"

namespace tunnel::desktop {

bool WriteScreenshot(std::string_view program, const ShownFrame& frame, const std::string& folder, std::string& name,
                     std::string& error) {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    media::OutputFile file;
    const auto names = [&](int attempt) { return prefix + ScreenshotName(program, frame.number, attempt); };
    if (!file.OpenNew(names, kMostScreenshotNames, RunToken(program))) {
        error = file.Error();
        return false;
    }
    std::string encoderError;
    if (!media::WritePng(file, frame.pixels.data(), kPageWidth, kPageHeight, frame.palette.data(), encoderError) ||
        !file.Commit()) {
        error = file.Failed() ? file.Error() : "cannot write '" + file.Path() + "': " + encoderError;
        return false;  // the file removes its temporary
    }
    name = file.Path();
    return true;
}

void TakeScreenshot(const char* program, const ShownFrame& frame, PixelAspect aspect) {
    std::string name;
    std::string error;
    if (WriteScreenshot(program, frame, std::string(), name, error)) {
        std::fprintf(stderr, "%s: saved %s; at any size: %s\n", program, name.c_str(),
                     RerenderPicture(program, frame.number, aspect).c_str());
    } else {
        std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    }
}

}  // namespace tunnel::desktop
