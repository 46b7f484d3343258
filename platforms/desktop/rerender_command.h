// The tunnelcap command that renders again, at any size, what a window's capture holds: the frame
// of a Ctrl+F5 picture or the frames of a Ctrl+Shift+F5 video, in the window's shape. The captures
// themselves are the exact 320x200 pages; their lines on standard error end with this command.
#pragma once

#include <string>
#include <string_view>

#include "picture_layout.h"

namespace tunnel::desktop {

// The size the command asks for; any other size or named size does as well.
inline constexpr std::string_view kRerenderSize = "1080p";

// "tunnelcap glowtunnel --start-frame 1234 --size 1080p --png glowtunnel-1234-1080p.png": the frame
// as a PNG, named after the capture.
std::string RerenderPicture(std::string_view program, long frame, PixelAspect aspect);

// "tunnelcap glowtunnel --start-frame 1234 --frames 700 --size 1080p --video NAME-1080p.mp4":
// frames first..last as a video at the programs' rate, named after the capture (NAME.mkv).
std::string RerenderVideo(std::string_view program, long first, long last, PixelAspect aspect, std::string_view name);

}  // namespace tunnel::desktop
