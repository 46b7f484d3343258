// Whether the pictures a recording needs fit in the memory there is, checked before the run: a
// size too large (--size 16384x16384 with a video, say) is refused at once, in one line, rather
// than found out by an encoder part way through.
#pragma once

#include <string>

#include "options.h"

namespace tunnel::capture {

// The bytes the recording's pictures take, about: for each output the pictures it draws and
// those its encoder keeps (the video encoders some tens of frames, for their look-ahead and
// threads).
long long PictureMemory(const Options& options);

// The memory a run may have: what the system has available (MemAvailable of /proc/meminfo) and
// what the limits on its address space and data leave, whichever is less; -1 when unknown.
long long AvailableMemory();

// False, with one line in `error`, when PictureMemory is more than AvailableMemory.
bool MemoryIsEnough(const Options& options, std::string& error);

}  // namespace tunnel::capture
