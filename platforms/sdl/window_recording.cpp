#include "window_recording.h"

#include <cstdio>
#include <utility>

#include "media/output_file.h"

namespace tunnel::desktop {

namespace {

// The length of `frames` frames at the mode's rate, in seconds, as text.
std::string Seconds(long frames) {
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

WindowRecording::WindowRecording(std::string program, std::string folder, media::VideoRecorderSettings settings)
    : program_(std::move(program)), folder_(std::move(folder)), settings_(settings) {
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
    auto take = std::make_unique<Take>();
    const std::string prefix = folder_.empty() ? std::string() : folder_ + "/";
    // The recorder takes the first of NAME.mkv, NAME-2.mkv... that nothing has.
    if (!take->recorder.Start(prefix + RecordingName(program_, when, 1), settings_)) {
        lines_.push_back(take->recorder.Error());
        return;
    }
    take->name = take->recorder.Path();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        fed_ = take.get();
        open_.store(true, std::memory_order_release);
    }
    active_ = std::move(take);
}

// The recording under way takes no more frames; its encoder finishes what is queued.
void WindowRecording::Detach() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        fed_ = nullptr;
        open_.store(false, std::memory_order_relaxed);
    }
    // Add is never called again for it: Stop may now be called from this thread.
    active_->recorder.Stop();
    finishing_.push_back(std::move(active_));
}

bool WindowRecording::Offer(const std::uint8_t* page, const std::uint8_t* palette, long number) {
    if (!open_.load(std::memory_order_acquire)) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!fed_) return false;
    Take& take = *fed_;
    const bool first = take.first.load(std::memory_order_relaxed) == 0;
    if (first) take.first.store(number);
    if (take.recorder.Add(page, palette)) {
        take.last.store(number);
        return first;
    }
    // The queue is full or the encoder has failed: the recording takes nothing more.
    take.refused.store(true);
    fed_ = nullptr;
    open_.store(false, std::memory_order_relaxed);
    return true;
}

void WindowRecording::Announce(Take& take) {
    if (take.announced || take.first.load() == 0 || !take.recorder.Encoding()) return;
    take.announced = true;
    lines_.push_back("recording " + take.name + " from frame " + std::to_string(take.first.load()));
}

std::vector<std::string> WindowRecording::TakeLines() {
    const std::lock_guard<std::mutex> control(control_);
    if (active_) {
        Announce(*active_);
        if (active_->refused.load()) Detach();
    }
    for (auto it = finishing_.begin(); it != finishing_.end();) {
        Take& take = **it;
        if (!take.recorder.Finished()) {
            ++it;
            continue;
        }
        const bool complete = take.recorder.Wait();
        if (complete) {
            Announce(take);
            const long frames = take.recorder.FramesEncoded();
            lines_.push_back("saved " + take.recorder.Path() + ": " + std::to_string(frames) + " frames, " +
                             std::to_string(take.first.load()) + " to " + std::to_string(take.last.load()) + " (" +
                             Seconds(frames) + ")");
        } else {
            // The queue that filled (the video holds the frames before), or the video that could
            // not be made.
            lines_.push_back(take.recorder.Error());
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
    for (const auto& take : finishing_) take->recorder.Wait();
}

}  // namespace tunnel::desktop
