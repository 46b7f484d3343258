/*
 * Bytes pass through a 64 KiB buffer to a descriptor that is standard output, an existing device
 * or pipe, or a new temporary beside the target. Open comes first, then Write and Flush as often
 * as needed, then Commit, which drains, closes and renames; a regular file already under that name
 * stays as it was until the rename. The first error is kept and makes later writes fail.
 * Destruction discards, so a temporary that was neither committed nor released is removed.
 */
#include "output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "interrupt.h"

namespace tunnel::capture {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

}  // namespace

// The path "out/a.gif" with the token "7-0000002a" gives "out/.a.gif.tunnelcap-7-0000002a";
// without a slash the name starts at 0.
std::string TemporaryName(const std::string& path, const std::string& token) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, nameStart) + "." + path.substr(nameStart) + ".tunnelcap-" + token;
}

std::string RunToken() {
    std::random_device random;
    char token[32];
    std::snprintf(token, sizeof token, "%ld-%08x", static_cast<long>(getpid()), static_cast<unsigned>(random()));
    return token;
}

void RemoveTemporary(const std::string& path, const std::string& token) { unlink(TemporaryName(path, token).c_str()); }

OutputFile::~OutputFile() { Discard(); }

// Keeps the first error only, as later ones tend to follow from it, and returns false so that
// callers can pass the result on.
bool OutputFile::Fail(const char* what, int error) {
    if (error_.empty()) {
        errorNumber_ = error;
        error_ = std::string(what) + " '" + (standardOutput_ ? std::string("standard output") : path_) + "': ";
        error_ += error == EINTR ? "interrupted" : std::strerror(error);
    }
    return false;
}

bool OutputFile::Open(const std::string& path, const std::string& token, Kind kind) {
    path_ = path;
    buffer_.reserve(kBufferSize);
    if (path == "-" && kind == Kind::Single) {
        standardOutput_ = true;
        fd_ = STDOUT_FILENO;
        return true;
    }
    if (path.empty() || path.back() == '/') return Fail("cannot write", EISDIR);

    struct stat status;
    if (stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return Fail("cannot write", EISDIR);
        if (!S_ISREG(status.st_mode)) {
            if (kind == Kind::Series) {
                error_ = "cannot write '" + path + "': it exists and is not a regular file";
                return false;
            }
            // A device or a pipe: there is nothing to replace, only to write to.
            fd_ = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
            if (fd_ < 0) return Fail("cannot write", errno);
            ownsFd_ = true;
            return true;
        }
    }
    const std::string temporary = TemporaryName(path, token);
    // O_EXCL refuses a name that already exists, and temporary_ is set only after success, so
    // Discard cannot unlink a file that was not created here.
    fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd_ < 0) return Fail("cannot write", errno);
    ownsFd_ = true;
    temporary_ = temporary;
    return true;
}

bool OutputFile::Drain() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (written < 0) {
            // A write cut short by some other signal is tried again; with an interrupt pending,
            // EINTR becomes the error.
            if (errno == EINTR && !PendingInterrupt()) continue;
            buffer_.clear();
            return Fail("cannot write", errno);
        }
        done += static_cast<std::size_t>(written);
    }
    buffer_.clear();
    return true;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (Failed() || fd_ < 0) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        // Room is at least 1, because a full buffer is drained at once. Of 70000 bytes into an
        // empty buffer, 65536 are drained and 4464 stay.
        const std::size_t room = kBufferSize - buffer_.size();
        const std::size_t part = size < room ? size : room;
        buffer_.insert(buffer_.end(), bytes, bytes + part);
        bytes += part;
        size -= part;
        if (buffer_.size() == kBufferSize && !Drain()) return false;
    }
    return true;
}

bool OutputFile::Flush() { return fd_ >= 0 && !Failed() && Drain(); }

bool OutputFile::Close() {
    if (fd_ < 0) return !Failed();
    bool ok = !Failed() && Drain();
    if (ownsFd_) {
        // Closing can report a write error that came late, but it counts only when nothing failed
        // before.
        if (close(fd_) != 0 && ok) ok = Fail("cannot write", errno);
    }
    fd_ = -1;
    ownsFd_ = false;
    return ok;
}

bool OutputFile::Commit() {
    if (!Close()) return false;
    if (temporary_.empty()) return true;
    if (rename(temporary_.c_str(), path_.c_str()) != 0) return Fail("cannot write", errno);
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0 && ownsFd_) close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
}

}  // namespace tunnel::capture
