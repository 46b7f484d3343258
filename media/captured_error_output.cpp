/*
 * Diverts file descriptor 2 into an anonymous memory file, then puts it back and reads the file.
 * The constructor takes a process-wide lock that Take gives up, so a capture must end on the
 * thread that began it, and that thread must not start a second meanwhile. Release and the
 * destructor go through Take.
 */
#include "captured_error_output.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

namespace tunnel::media {

namespace {

// There is one standard error: two captures at once (two encoders starting) take turns.
std::mutex capturing;

}  // namespace

CapturedErrorOutput::CapturedErrorOutput() {
    capturing.lock();
    std::fflush(stderr);
    caught_ = memfd_create("standard error", MFD_CLOEXEC);
    saved_ = caught_ >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
    if (saved_ < 0 || dup2(caught_, STDERR_FILENO) < 0) {
        // Nothing caught: standard error goes on as it was.
        if (saved_ >= 0) close(saved_);
        if (caught_ >= 0) close(caught_);
        // Marks the capture as over, so that Take and Release do nothing and the lock is not given
        // up twice.
        saved_ = caught_ = -1;
        capturing.unlock();
    }
}

CapturedErrorOutput::~CapturedErrorOutput() { Release(); }

std::string CapturedErrorOutput::Take() {
    std::string text;
    if (caught_ < 0) return text;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    char buffer[4096];
    off_t at = 0;
    for (ssize_t got; (got = pread(caught_, buffer, sizeof buffer, at)) != 0; at += got) {
        if (got < 0) {
            if (errno == EINTR) {
                // The loop still adds got to the offset on continue; -1 would move it back a byte.
                got = 0;
                continue;
            }
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(caught_);
    saved_ = caught_ = -1;
    capturing.unlock();
    return text;
}

void CapturedErrorOutput::Release() {
    if (caught_ < 0) return;
    const std::string text = Take();
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

}  // namespace tunnel::media
