#include "rerender_command.h"

namespace tunnel::desktop {

namespace {

std::string Frames(std::string_view program, long first, long last, PixelAspect aspect) {
    std::string command = "tunnelcap " + std::string(program) + " --from " + std::to_string(first) + " --frames " +
                          std::to_string(last);
    if (aspect == PixelAspect::Square) command += " --aspect square";
    return command + " --size " + std::string(kRerenderSize);
}

}  // namespace

std::string RerenderPicture(std::string_view program, long frame, PixelAspect aspect) {
    return Frames(program, frame, frame, aspect) + " --png " + std::string(program) + "-%d-" +
           std::string(kRerenderSize) + ".png";
}

std::string RerenderVideo(std::string_view program, long first, long last, PixelAspect aspect, std::string_view name) {
    std::string stem(name);
    if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".mkv") stem.resize(stem.size() - 4);
    return Frames(program, first, last, aspect) + " --video " + stem + "-" + std::string(kRerenderSize) + ".mp4";
}

}  // namespace tunnel::desktop
