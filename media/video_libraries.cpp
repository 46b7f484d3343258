#include "video_libraries.h"

#include "debian_packages.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/macros.h>
}

namespace tunnel::media {

namespace {

// The logs that watch objects, each with the objects it watches; FFmpeg has one log callback for the
// process.
std::mutex logMutex;
std::vector<LibraryLog*> watchers;  // guarded by logMutex
const VideoLibraries* loggingLibraries = nullptr;

}  // namespace

void KeepLoggedError(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR || !loggingLibraries || !context) return;
    std::lock_guard<std::mutex> lock(logMutex);
    // The log that watches the object, or the object it was made for: a child names its parent
    // through its class, which every object that logs starts with.
    LibraryLog* log = nullptr;
    void* object = context;
    for (int depth = 0; object && !log && depth < 4; ++depth) {
        for (LibraryLog* watcher : watchers) {
            const auto& objects = watcher->objects_;
            if (std::find(objects.begin(), objects.end(), object) != objects.end()) log = watcher;
        }
        const AVClass* type = *static_cast<const AVClass* const*>(object);
        if (!type || type->parent_log_context_offset == 0) break;
        object = *reinterpret_cast<void**>(static_cast<char*>(object) + type->parent_log_context_offset);
    }
    if (!log) return;  // nobody's: not ours to report
    char line[512];
    int prefix = 1;
    va_list copy;
    va_copy(copy, arguments);
    loggingLibraries->av_log_format_line2(context, level, format, copy, line, sizeof line, &prefix);
    va_end(copy);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // "[libx264 @ 0x55d1...] " (one for each object it was made for) says nothing to a user.
    while (!text.empty() && text[0] == '[') {
        const std::size_t end = text.find("] ");
        if (end == std::string::npos) break;
        text.erase(0, end + 2);
    }
    if (!text.empty()) log->error_ = text;
}

namespace {

extern "C" void LogCallback(void* context, int level, const char* format, va_list arguments) {
    KeepLoggedError(context, level, format, arguments);
}

}  // namespace

void LibraryLog::Watch(const void* object) {
    if (!object) return;
    std::lock_guard<std::mutex> lock(logMutex);
    if (objects_.empty()) watchers.push_back(this);
    objects_.push_back(object);
}

void LibraryLog::Forget() {
    std::lock_guard<std::mutex> lock(logMutex);
    if (objects_.empty()) return;
    objects_.clear();
    watchers.erase(std::find(watchers.begin(), watchers.end(), this));
}

std::string LibraryLog::TakeError() {
    std::lock_guard<std::mutex> lock(logMutex);
    std::string text;
    text.swap(error_);
    return text;
}

namespace {

// One line on a library of FFmpeg's that the loader could not load: which library is missing
// (the one asked for, or one it needs), and the Debian package to install where that is known;
// what it is needed for, as the caller says it.
std::string WhyNotLoaded(const std::string& name, const std::string& why, const std::string& neededFor) {
    const std::string library = "FFmpeg's " + name + (neededFor.empty() ? " for video" : ", needed for " + neededFor);
    // The loader says "failed to map segment" when the address space is used up.
    if (why.find("failed to map segment") != std::string::npos || why.find("Cannot allocate") != std::string::npos) {
        return "not enough memory to load " + library + ": " + why;
    }
    const std::string start = "cannot load " + library + ": ";
    // "libx264.so.164: cannot open shared object file: No such file or directory"
    const std::size_t colon = why.find(": ");
    if (why.find("No such file") == std::string::npos || colon == std::string::npos) return start + why;
    const std::string missing = why.substr(0, colon);
    const char* package = DebianPackageOf(missing);
    const std::string install = package ? std::string(" (Debian's package ") + package + " has it)" : "";
    if (missing == name) return start + "it is not installed" + install;
    return start + "it needs " + missing + ", which is not installed" + install;
}

struct Loaded {
    VideoLibraries libraries;
    // Why they could not be loaded: the library that failed and the loader's words, or a
    // function that is missing.
    std::string library;
    std::string why;
    std::string error;
};

Loaded Load() {
    Loaded loaded;
    VideoLibraries& libraries = loaded.libraries;
    const auto open = [&](const char* name) -> void* {
        void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle && loaded.library.empty()) {
            const char* why = dlerror();
            loaded.library = name;
            loaded.why = why ? why : "unknown error";
        }
        return handle;
    };
    void* avutil = open("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
    void* swscale = avutil ? open("libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR)) : nullptr;
    void* avcodec = swscale ? open("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR)) : nullptr;
    void* avformat = avcodec ? open("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)) : nullptr;
    if (!avformat) return loaded;
    const auto find = [&](void* handle, const char* name) -> void* {
        void* function = dlsym(handle, name);
        if (!function && loaded.error.empty()) loaded.error = std::string("FFmpeg's libraries lack ") + name;
        return function;
    };
#define TUNNEL_FIND(library, name) libraries.name = reinterpret_cast<decltype(&::name)>(find(library, #name));
#define TUNNEL_FIND_AVUTIL(name) TUNNEL_FIND(avutil, name)
#define TUNNEL_FIND_AVCODEC(name) TUNNEL_FIND(avcodec, name)
#define TUNNEL_FIND_AVFORMAT(name) TUNNEL_FIND(avformat, name)
#define TUNNEL_FIND_SWSCALE(name) TUNNEL_FIND(swscale, name)
    TUNNEL_AVUTIL_FUNCTIONS(TUNNEL_FIND_AVUTIL)
    TUNNEL_AVCODEC_FUNCTIONS(TUNNEL_FIND_AVCODEC)
    TUNNEL_AVFORMAT_FUNCTIONS(TUNNEL_FIND_AVFORMAT)
    TUNNEL_SWSCALE_FUNCTIONS(TUNNEL_FIND_SWSCALE)
#undef TUNNEL_FIND
    return loaded;
}

}  // namespace

std::string VideoLibraries::ErrorText(int error) const {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(error, text, sizeof text) != 0) return "error " + std::to_string(error);
    return text;
}

const VideoLibraries* LoadVideoLibraries(std::string& error, const std::string& neededFor) {
    static const Loaded loaded = Load();
    if (!loaded.library.empty()) {
        error = WhyNotLoaded(loaded.library, loaded.why, neededFor);
        return nullptr;
    }
    if (!loaded.error.empty()) {
        error = loaded.error;
        return nullptr;
    }
    static std::once_flag logging;
    std::call_once(logging, [] {
        loggingLibraries = &loaded.libraries;
        loaded.libraries.av_log_set_callback(LogCallback);
    });
    return &loaded.libraries;
}

}  // namespace tunnel::media
