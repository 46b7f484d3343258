#include "video_recorder.h"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

#include "page.h"
#include "process/temporary_name.h"

namespace tunnel::media {

VideoRecorder::~VideoRecorder() {
    if (Running()) {
        Stop();
        Wait();
    }
}

std::string VideoRecorder::Error() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

std::string VideoRecorder::Note() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return note_;
}

std::string VideoRecorder::Path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return placed_.empty() ? path_ : placed_;
}

namespace {

// How many names a video that must not replace a file tries: NAME.mkv, NAME-2.mkv ... NAME-9999.mkv.
constexpr int kMostNames = 9999;

std::string QueueFullMessage(std::size_t queue, const std::string& path, long frames) {
    return "recording stopped: the encoder fell behind and its queue of " + std::to_string(queue) +
           " frames is full; '" + path + "' holds the " + std::to_string(frames) + " frames before";
}

}  // namespace

void VideoRecorder::SetError(const std::string& message) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.empty()) error_ = message;
}

bool VideoRecorder::Start(const std::string& path, std::string_view writer, const VideoRecorderSettings& settings) {
    if (Running()) return false;  // the recording under way goes on
    settings_ = settings;
    head_ = count_ = 0;
    ending_ = stoppedEarly_ = kept_ = false;
    taken_ = 0;
    encoded_ = 0;
    finished_ = false;
    encoding_ = false;
    error_.clear();
    note_.clear();
    placed_.clear();
    try {
        file_ = std::make_unique<OutputFile>();
        slots_.assign(static_cast<std::size_t>(settings.queueFrames > 0 ? settings.queueFrames : 1), Slot{});
        for (Slot& slot : slots_) {
            slot.page.resize(kPageBytes);
            slot.palette.resize(kPaletteBytes);
        }
    } catch (const std::bad_alloc&) {
        slots_.clear();
        error_ = "not enough memory to record '" + path + "'";
        return false;
    }
    const std::string token = RunToken(writer);
    const bool opened = settings.replace
                            ? file_->Open(path, token)
                            : file_->OpenNew([path](int attempt) { return NumberedName(path, attempt); }, kMostNames,
                                             token, OutputFile::Reservation::Now);
    path_ = file_->Path();
    if (!opened) {
        error_ = file_->Error();
        file_.reset();
        slots_.clear();
        return false;
    }
    taking_ = true;
    thread_ = std::thread(&VideoRecorder::Encode, this);
    return true;
}

bool VideoRecorder::Add(const std::uint8_t* page, const std::uint8_t* palette) {
    if (!taking_) return false;
    std::size_t free = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!error_.empty()) {
            // The encoder has failed.
            taking_ = false;
            ending_ = true;
            ready_.notify_one();
            return false;
        }
        if (count_ == slots_.size()) {
            taking_ = false;
            ending_ = true;
            stoppedEarly_ = true;
            error_ = QueueFullMessage(slots_.size(), path_, taken_);
            ready_.notify_one();
            return false;
        }
        free = (head_ + count_) % slots_.size();
    }
    // Only this thread writes a free slot, and the encoder reads only the slots that hold frames.
    std::memcpy(slots_[free].page.data(), page, kPageBytes);
    std::memcpy(slots_[free].palette.data(), palette, kPaletteBytes);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++count_;
    }
    ready_.notify_one();
    ++taken_;
    return true;
}

void VideoRecorder::Stop() {
    taking_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
    ready_.notify_one();
}

bool VideoRecorder::Wait() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_ && !stoppedEarly_ && error_.empty();
}

void VideoRecorder::Encode() {
#if defined(__linux__)
    // The encoder works behind the display that feeds it and must not take the processor from the
    // display's threads: woken for a frame on a core they share, a thread of the usual policy may
    // preempt the one that handed it the frame and keep the core for a whole frame's encoding. A
    // batch thread is never let preempt another on waking, and keeps its fair share of the
    // processor. (Allowed without privileges; should it fail, nothing else changes.)
    const sched_param batch{};
    pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
#endif
    bool ok = true;
    std::string failure;  // why the video could not be made
    const auto fail = [&](const std::string& message) {
        ok = false;
        failure = message;
        SetError(message);  // Add takes no more frames
    };
    VideoEncoder encoder;
    try {
        VideoSettings video;
        video.container = settings_.container;
        video.quality = settings_.quality;
        video.rate = settings_.rate;
        video.shape = settings_.shape;
        video.threads = settings_.encoderThreads;
        if (encoder.Start(*file_, video)) {
            encoding_ = true;
        } else {
            fail(encoder.Error());
        }

        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            ready_.wait(lock, [&] { return count_ > 0 || ending_; });
            if (count_ == 0) break;
            const Slot& slot = slots_[head_];
            lock.unlock();
            if (ok) {
                if (encoder.Add(slot.page.data(), slot.palette.data())) {
                    ++encoded_;
                } else {
                    fail(encoder.Error());
                }
            }
            lock.lock();
            head_ = (head_ + 1) % slots_.size();
            --count_;
        }
        if (ok && encoded_ == 0) fail("no frames were recorded; nothing was kept");
        if (ok && !encoder.Finish()) fail(encoder.Error());
    } catch (const std::bad_alloc&) {
        fail("not enough memory to record '" + path_ + "'");
    }
    // A new file gets the name it has held from the start; a device or pipe is written where it is.
    if (ok && !file_->Commit()) {
        const std::string temporary = file_->Temporary();
        if (!settings_.replace && !temporary.empty()) {
            // A complete video that cannot be given its name is the user's work all the same: it
            // stays where it is, under the name the message gives.
            file_->Release();
            fail(file_->Error() + "; the complete video is kept as '" + temporary + "'");
        } else {
            fail(file_->Error());
        }
    }
    const std::string placed = file_->Path();
    if (!ok) file_->Discard();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        kept_ = ok;
        note_ = file_->Note();
        if (ok && placed != path_) {
            placed_ = placed;
            if (stoppedEarly_) error_ = QueueFullMessage(slots_.size(), placed_, encoded_.load());
        }
        if (!ok) {
            // What went wrong with the video counts more than the queue that filled before.
            error_ = failure;
            stoppedEarly_ = false;
        }
    }
    finished_ = true;
}

}  // namespace tunnel::media
