#include "screenshot.h"

#include "media/output_file.h"
#include "media/pictures.h"
#include "page.h"
#include "process/temporary_name.h"

namespace tunnel::captures {

bool WriteScreenshot(std::string_view program, const desktop::ShownFrame& frame, const std::string& folder,
                     std::string& name, std::string& error) {
    const std::string prefix = folder.empty() ? std::string() : folder + "/";
    media::OutputFile file;
    const auto names = [&](int attempt) { return prefix + desktop::ScreenshotName(program, frame.number, attempt); };
    if (!file.OpenNew(names, desktop::kMostScreenshotNames, RunToken(program))) {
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

}  // namespace tunnel::captures
