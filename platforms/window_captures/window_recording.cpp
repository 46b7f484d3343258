#include "window_recording.h"

#include <cstdio>
#include <utility>

#include "desktop/rerender_command.h"
#include "media/output_file.h"

namespace tunnel::captures {

namespace {

// The length of `frames` frames at the mode's rate, in seconds, as text.
std::string DurationOf(long frames) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s",
                  static_cast<double>(frames) * kRefreshRate.denominator / kRefreshRate.numerator);
    return text;
}

}  // namespace

std::string RecordingName(std::string_view program, const std::tm& when, int attempt) {
    char stamp[80];
    std::snprintf(stamp, sizeof stamp, "-%04d-%02d-%02d-%02d-%02d-%02d", when.tm_year + 1900, when.tm_mon + 1,
                  when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return media::NumberedName(std::string(program) + stamp + ".mkv", attempt);
}

WindowRecording::WindowRecording(std::string program, std::string folder, media::VideoRecorderSettings settings,
                                 PixelAspect aspect)
    : program_(std::move(program)), folder_(std::move(folder)), settings_(settings), aspect_(aspect) {
    settings_.replace = false;
}

WindowRecording::~WindowRecording() { Finish(); }

bool WindowRecording::Recording() const {
    const std::lock_guard<std::mutex> lock(control_);
    return active_ != nullptr;
}

bool WindowRecording::Busy() const {
    const std::lock_guard<std::mutex> lock(control_);
    return active_ || !finishing_.empty();
}

void WindowRecording::Toggle(std::time_t now) {
    const std::lock_guard<std::mutex> control(control_);
    if (active_) {
        Detach();
        return;
    }
    std::tm when{};
    localtime_r(&now, &when);
    auto video = std::make_unique<Video>();
    const std::string prefix = folder_.empty() ? std::string() : folder_ + "/";
    // The recorder takes the first of NAME.mkv, NAME-2.mkv... that nothing has, and holds it from
    // now on: the name it has now is the name the video gets.
    if (!video->recorder.Start(prefix + RecordingName(program_, when, 1), program_, settings_)) {
        lines_.push_back(video->recorder.Error());
        return;
    }
    video->name = video->recorder.Path();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        fedVideo_ = video.get();
        open_.store(true, std::memory_order_release);
    }
    active_ = std::move(video);
}

// The recording under way takes no more frames; its encoder finishes what is queued.
void WindowRecording::Detach() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        fedVideo_ = nullptr;
        open_.store(false, std::memory_order_relaxed);
    }
    // Add is never called again for it: Stop may now be called from this thread.
    active_->recorder.Stop();
    finishing_.push_back(std::move(active_));
}

bool WindowRecording::Offer(const std::uint8_t* page, const std::uint8_t* palette, long number) {
    if (!open_.load(std::memory_order_acquire)) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!fedVideo_) return false;
    Video& video = *fedVideo_;
    const bool first = video.first.load(std::memory_order_relaxed) == 0;
    if (first) video.first.store(number);
    if (video.recorder.Add(page, palette)) {
        video.last.store(number);
        return first;
    }
    // The queue is full or the encoder has failed: the recording takes nothing more.
    video.refused.store(true);
    fedVideo_ = nullptr;
    open_.store(false, std::memory_order_relaxed);
    return true;
}

void WindowRecording::Announce(Video& video) {
    if (video.announced || video.first.load() == 0 || !video.recorder.Encoding()) return;
    video.announced = true;
    lines_.push_back("recording " + video.name + " from frame " + std::to_string(video.first.load()));
}

std::vector<std::string> WindowRecording::TakeLines() {
    const std::lock_guard<std::mutex> control(control_);
    if (active_) {
        Announce(*active_);
        if (active_->refused.load()) Detach();
    }
    for (auto it = finishing_.begin(); it != finishing_.end();) {
        Video& video = **it;
        if (!video.recorder.Finished()) {
            ++it;
            continue;
        }
        const bool complete = video.recorder.Wait();
        if (complete) {
            Announce(video);
            const long frames = video.recorder.FramesEncoded();
            const std::string note = video.recorder.Note();
            lines_.push_back("saved " + video.recorder.Path() + ": " + std::to_string(frames) + " frames, " +
                             std::to_string(video.first.load()) + " to " + std::to_string(video.last.load()) + " (" +
                             DurationOf(frames) + ")" + (note.empty() ? "" : "; " + note) + "; at any size: " +
                             desktop::RerenderVideo(program_, video.first.load(), video.last.load(), aspect_,
                                           video.recorder.Path()));
        } else {
            // The queue that filled (the video holds the frames before), or the video that could
            // not be made.
            lines_.push_back(video.recorder.Error());
        }
        it = finishing_.erase(it);
    }
    std::vector<std::string> lines;
    lines.swap(lines_);
    return lines;
}

void WindowRecording::Finish() {
    const std::lock_guard<std::mutex> control(control_);
    if (active_) Detach();
    for (const auto& video : finishing_) video->recorder.Wait();
}

}  // namespace tunnel::captures
