// Which Debian package holds a shared library that FFmpeg's libraries need, for a message that
// says what to install when one is missing.
#pragma once

#include <string_view>

namespace tunnel::media {

// The package of Debian 12 that holds the library of that file name ("libx264.so.164"), or
// nullptr for one that is not known here.
const char* DebianPackageOf(std::string_view library);

}  // namespace tunnel::media
