// Ctrl+Alt+F5: a lossless video of every frame the program shows from then on, at the mode's
// 70.086 frames a second, named <program>-<date-time>.mkv in the current folder.
//
// The frames are taken where the engine hands each one over (Offer, on the engine's thread), not
// where the window presents them: a window in step with a 60 Hz display presents only some of
// them, a minimised one none, and the video holds them all. Offer copies the frame into the
// recorder's queue and returns; the encoding is done on the recorder's own thread
// (tunnelcap's VideoRecorder, with tunnelcap's encoder). Should that queue fill, the recording
// stops there with a one-line message and the video keeps every frame before; the program goes on.
//
// Starting and stopping (Toggle) and what is said about them (TakeLines) are the window's; the
// engine never waits for the window either: the window holds the lock Offer takes only to attach
// or detach a recording. (The window's calls are serialised among themselves, so that Finish may
// also come from the thread that finds the display gone.)
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/picture_layout.h"
#include "media/video_recorder.h"

namespace tunnel::captures {

// <program>-YYYY-MM-DD-hh-mm-ss.mkv for the local time `when`; attempt n > 1 adds -n before .mkv.
std::string RecordingName(std::string_view program, const std::tm& when, int attempt);

class WindowRecording {
public:
    // folder: where the videos go (empty: the current folder). settings: the recorder's; the video
    // never replaces a file whatever they say. aspect: the window's shape, which the command that
    // renders a video again at any size keeps (the settings' shape says what the video holds).
    explicit WindowRecording(std::string program, std::string folder = {},
                             media::VideoRecorderSettings settings = {}, PixelAspect aspect = PixelAspect::Monitor);
    WindowRecording(const WindowRecording&) = delete;
    WindowRecording& operator=(const WindowRecording&) = delete;
    // Ends what is under way as Finish does.
    ~WindowRecording();

    // The window's thread.

    // Starts a recording of the frames offered from now on, or stops the one under way. A
    // recording that cannot start says why through TakeLines.
    void Toggle(std::time_t now);
    // Whether a recording takes the frames (from Toggle until Toggle again, or until it stopped
    // by itself); the window's title says so.
    bool Recording() const;
    // Whether anything is under way that TakeLines will have more to say about: the window looks
    // again soon.
    bool Busy() const;
    // What there is to say since the last call, a line each: a recording started (its name and
    // first frame), one saved (its name and frames, and the tunnelcap command that renders them
    // again at any size), or why one stopped or could not be made.
    std::vector<std::string> TakeLines();
    // Stops the recording under way and waits until every video is finished; then TakeLines has the
    // last lines. For the program's end: after it, Offer finds nothing to record.
    void Finish();

    // The engine's thread.

    // Frame `number` has just been shown: copied to the recording if one takes frames. Never waits
    // for the encoder. True when the window should look at the recording soon (its first frame has
    // come, or it has stopped taking frames).
    bool Offer(const std::uint8_t* page, const std::uint8_t* palette, long number);

private:
    struct Video {
        media::VideoRecorder recorder;
        std::string name;
        std::atomic<long> first{0};  // the number of its first frame, 0 before it has come
        std::atomic<long> last{0};
        std::atomic<bool> refused{false};  // it took no more frames: its queue was full or the encoder failed
        bool announced = false;
    };

    void Detach();
    void Announce(Video& video);

    std::string program_;
    std::string folder_;
    media::VideoRecorderSettings settings_;
    PixelAspect aspect_;

    // The recording the engine feeds; guarded by mutex_, `open_` set while there is one.
    std::mutex mutex_;
    Video* fedVideo_ = nullptr;
    std::atomic<bool> open_{false};

    // The window's, guarded by control_.
    mutable std::mutex control_;
    std::unique_ptr<Video> active_;
    std::vector<std::unique_ptr<Video>> finishing_;  // stopped, their encoders finishing
    std::vector<std::string> lines_;
};

}  // namespace tunnel::captures
