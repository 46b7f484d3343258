// What FFmpeg's libraries log about the objects of one encoder.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

namespace tunnel::media {

// The errors the libraries log about the objects of one user (an encoder), kept apart from those of
// any other user at the same time. The libraries log rather than print; this is how their reasons
// get into our one-line messages.
class LibraryLog {
public:
    LibraryLog() = default;
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;
    ~LibraryLog() { Forget(); }

    // Errors logged about this object (a codec, format or scaling context) or an object the
    // libraries made for it are this log's from now on.
    void Watch(const void* object);
    // Before the objects are freed: their addresses may be another user's next.
    void Forget();
    // The last error logged since the last call, or "".
    std::string TakeError();

private:
    friend void KeepLoggedError(void*, int, const char*, va_list);
    std::vector<const void*> objects_;
    std::string error_;  // guarded by the libraries' log
};

// FFmpeg's log callback (video_libraries.cpp): keeps an error for the log that watches the object
// it is about, and drops what is nobody's.
void KeepLoggedError(void* context, int level, const char* format, va_list arguments);

}  // namespace tunnel::media
