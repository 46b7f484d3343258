// What a library prints on standard error by itself, caught so that it can become part of one
// line of ours. libx264, for one, prints "malloc of size N failed" straight to standard error when
// it runs short of memory, past the log the libraries otherwise report through (library_log.h).
#pragma once

#include <string>

namespace tunnel::media {

// While one lives, standard error goes into memory. Standard error is the process's: other
// threads' lines written meanwhile are caught too, and are written out again by Release.
class CapturedErrorOutput {
public:
    CapturedErrorOutput();
    CapturedErrorOutput(const CapturedErrorOutput&) = delete;
    CapturedErrorOutput& operator=(const CapturedErrorOutput&) = delete;
    ~CapturedErrorOutput();  // as Release

    // Puts standard error back and gives what was caught.
    std::string Take();
    // Puts standard error back and writes there what was caught, as if nothing had been.
    void Release();

private:
    int saved_ = -1;   // standard error as it was
    int caught_ = -1;  // the memory file it went to
};

}  // namespace tunnel::media
