#include "rerender_command.h"

namespace tunnel::desktop {

namespace {

std::string Start(std::string_view program, long first, PixelAspect aspect) {
    std::string command = "tunnelcap " + std::string(program) + " --start-frame " + std::to_string(first);
    if (aspect == PixelAspect::Square) command += " --aspect square";
    return command;
}

}  // namespace

std::string RerenderPicture(std::string_view program, long frame, PixelAspect aspect) {
    return Start(program, frame, aspect) + " --size " + std::string(kRerenderSize) + " --png " + std::string(program) +
           "-" + std::to_string(frame) + "-" + std::string(kRerenderSize) + ".png";
}

std::string RerenderVideo(std::string_view program, long first, long last, PixelAspect aspect, std::string_view name) {
    std::string stem(name);
    if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".mkv") stem.resize(stem.size() - 4);
    return Start(program, first, aspect) + " --frames " + std::to_string(last - first + 1) + " --size " +
           std::string(kRerenderSize) + " --video " + stem + "-" + std::string(kRerenderSize) + ".mp4";
}

}  // namespace tunnel::desktop
