#include "memory_check.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <thread>

namespace tunnel::capture {

namespace {

// Frames an encoder keeps at once, about, and the bytes of each pixel in them. The encoders that
// use every core keep more with more cores: measured on 15 cores at 1080p and 4K, libx264 kept
// some 460 bytes a pixel, libvpx 200 to 280, ProRes 180 (scripts/bench-tunnelcap.sh).
struct Kept {
    double pictures;
    double bytesPerPixel;
};

Kept KeptBy(VideoContainer container) {
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    switch (container) {
    case VideoContainer::Matroska: return {4, 4};                  // FFV1: the frame and its slices
    case VideoContainer::Mp4: return {40 + 12 * cores, 1.5};       // libx264: look-ahead, and frames a thread
    case VideoContainer::WebM: return {60 + 6 * cores, 1.5};       // libvpx: look-ahead, references, rows
    case VideoContainer::QuickTime: return {2 + 2 * cores, 6};     // ProRes: a frame a thread, 10-bit
    case VideoContainer::Apng: return {4, 1};                      // the frame and the one before
    case VideoContainer::WebP: return {6, 4};                      // libwebp's canvases
    }
    return {4, 4};
}

long long ReadLimit(int resource) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return -1;
    return static_cast<long long>(limit.rlim_cur);
}

std::string Megabytes(long long bytes) {
    char text[32];
    if (bytes >= (10LL << 30)) {
        std::snprintf(text, sizeof text, "%.0f GB", static_cast<double>(bytes) / (1 << 30));
    } else {
        std::snprintf(text, sizeof text, "%.0f MB", static_cast<double>(bytes) / (1 << 20));
    }
    return text;
}

}  // namespace

long long PictureMemory(const Options& options) {
    const PictureShape shape = options.Shape();
    const double pixels = static_cast<double>(shape.Size());
    double bytes = 0;
    if (options.png) bytes += pixels * (shape.Mixes() ? 5 : 2);  // the indices, the RGB rows and the encoder's
    if (!options.gif.empty()) {
        if (options.animation == AnimationKind::Gif) {
            bytes += pixels * 3;  // the picture, the one before and a row
        } else {
            const VideoSettings settings = options.Animation();
            const Kept kept = KeptBy(settings.container);
            bytes += static_cast<double>(media::ShapeIn(settings.container, shape).Size()) *
                     (4 + kept.pictures * kept.bytesPerPixel);
        }
    }
    if (!options.video.empty()) {
        const Kept kept = KeptBy(options.container);
        bytes += pixels * (4 + 4 + kept.pictures * kept.bytesPerPixel);  // drawn, converted, kept
    }
    return static_cast<long long>(bytes);
}

long long AvailableMemory() {
    long long available = -1;
    std::ifstream meminfo("/proc/meminfo");
    std::string name;
    long long kilobytes = 0;
    std::string unit;
    while (meminfo >> name >> kilobytes >> unit) {
        if (name == "MemAvailable:") available = kilobytes * 1024;
        if (name == "SwapFree:" && available >= 0) available += kilobytes * 1024;
    }
    for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        const long long limit = ReadLimit(resource);
        if (limit >= 0) available = available < 0 ? limit : std::min(available, limit);
    }
    return available;
}

bool MemoryIsEnough(const Options& options, std::string& error) {
    const long long needed = PictureMemory(options);
    const long long available = AvailableMemory();
    if (available < 0 || needed <= available) return true;
    error = "not enough memory for pictures of " + options.Shape().SizeText() + ": they need about " +
            Megabytes(needed) + ", and " + Megabytes(available) + " is available";
    return false;
}

}  // namespace tunnel::capture
