#include "screenshot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// Gives the finished temporary the name `target` unless something has that name already: 0, or
// the errno (EEXIST when the name is taken).
int PlaceWithoutReplacing(const std::string& temporary, const std::string& target) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system that cannot rename without replacing: a hard link fails as well on a name
    // that is taken.
    if (link(temporary.c_str(), target.c_str()) == 0) {
        unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Nor hard links: look first, then rename.
    if (Exists(target)) return EEXIST;
    return rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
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

    for (;;) {
        const int result = PlaceWithoutReplacing(temporary, target());
        if (result == 0) {
            name = target();
            return true;
        }
        if (result != EEXIST || attempt == kMostAttempts) {
            unlink(temporary.c_str());
            error = "cannot write '" + target() + "': " + std::strerror(result);
            return false;
        }
        ++attempt;  // taken since it was looked at
    }
}

}  // namespace tunnel::desktop
