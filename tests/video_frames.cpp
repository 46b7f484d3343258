// Decodes a video with FFmpeg's libraries and tells what it holds, for the tests that are not in
// C++ (the desktop programs' videos, decoded as any player would).
//
//   video_frames FILE [RGB]
//
// Prints one line of NAME=VALUE fields: codec, pixel_format, width, height, frames, time_base,
// times (each frame's time stamp in time_base, comma-separated), duration_us (the file's),
// default_duration_ns (Matroska's frame duration, -1 when there is none). With RGB, writes every
// frame there in 8-bit RGB, frame after frame. Exit code 1, with the reason on standard error,
// when the file cannot be read or decoded.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "video_decode.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: video_frames FILE [RGB]\n");
        return 2;
    }
    const std::string path = argv[1];
    const tunnel::testing_support::Video video = tunnel::testing_support::Decode(path, argc == 3);
    if (!video.error.empty()) {
        std::fprintf(stderr, "video_frames: %s\n", video.error.c_str());
        return 1;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string times;
    for (const std::int64_t time : video.times) times += (times.empty() ? "" : ",") + std::to_string(time);
    std::printf("codec=%s pixel_format=%s width=%d height=%d frames=%zu time_base=%d/%d times=%s duration_us=%lld "
                "default_duration_ns=%lld\n",
                video.codec.c_str(), video.pixelFormat.c_str(), video.width, video.height, video.times.size(),
                video.timeBase.num, video.timeBase.den, times.c_str(), static_cast<long long>(video.duration),
                tunnel::testing_support::MatroskaDefaultDuration(bytes));
    if (argc == 3) {
        std::FILE* out = std::fopen(argv[2], "wb");
        bool written = out != nullptr;
        for (const auto& picture : video.pictures) {
            if (written) written = std::fwrite(picture.data(), 1, picture.size(), out) == picture.size();
        }
        if (out && std::fclose(out) != 0) written = false;
        if (!written) {
            std::fprintf(stderr, "video_frames: cannot write '%s'\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
