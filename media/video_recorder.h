// A video of the frames a display shows, from the moment it starts: encoded on a thread of its own,
// fed through a bounded queue, so that the display never waits for the encoder.
//
// The display hands over each frame it shows with Add, which copies it into the queue and returns
// at once. Should the queue ever fill (the encoder has fallen behind), the recording stops there,
// with a one-line message, rather than drop a frame: the video then holds every frame up to that
// one. Stop ends the recording; the thread encodes what is queued, ends the file and renames it into
// place, so a recording that is stopped, whatever stops it, is a playable file. The file appears
// under its name only then, as every output of tunnelcap does.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "output_file.h"
#include "video.h"

namespace tunnel::media {

struct VideoRecorderSettings {
    VideoContainer container = VideoContainer::Matroska;
    VideoQuality quality = VideoQuality::Lossless;
    FrameRate rate = kRefreshRate;  // every frame added is one frame of the video
    // The page's own pixels; in the display's shape where the container keeps a pixel aspect.
    PictureShape shape = PictureShape::Page(PixelAspect::Monitor);
    // Frames the queue holds: two seconds at the refresh rate.
    int queueFrames = 140;
    // The encoder's threads. One keeps up with a window's frames with room to spare (FFV1 at
    // 320x200: about 2.5 ms a frame of one core); with more, the display's thread was held up now and
    // then (a millisecond and more, at the 99th percentile of Add).
    int encoderThreads = 1;
    // Whether the video may replace a file of its name. Without, it never does: Start takes the
    // first of the names NumberedName makes of its path (NAME.mkv, NAME-2.mkv...) that nothing has,
    // and when the video is done, a name taken in the meantime is passed over for the next free one
    // (Path() says which).
    bool replace = true;
};

class VideoRecorder {
public:
    VideoRecorder() = default;
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;
    // Ends a recording still under way as Stop and Wait would.
    ~VideoRecorder();

    // Opens `path` (or, without settings.replace, the first free name made of it, which the video
    // holds from now on: Path() is the name it will have) for the video and starts the encoder's
    // thread, which loads the video libraries and
    // sets up the encoder while the first frames wait in the queue. False, with Error() set to one
    // line, when the file cannot be written; false, changing nothing, while a recording is under way
    // (until Wait). `writer` is the program recording, whose name the video's temporary carries
    // (process/temporary_name.h).
    bool Start(const std::string& path, std::string_view writer, const VideoRecorderSettings& settings = {});

    // Takes the frame just shown: the page (kPageBytes colour indices) and its 6-bit palette
    // (kPaletteBytes). Never waits for the encoder. False once the recording has stopped taking frames: the
    // queue was full, or the encoder failed, or Stop was called; Error() says why.
    bool Add(const std::uint8_t* page, const std::uint8_t* palette);

    // Ends the recording without waiting: the thread encodes the frames queued, ends the file and
    // renames it into place. Finished() tells when it is done.
    void Stop();
    // Waits until the thread is done. True when the video is in place; false, with Error() set, when
    // it could not be made (nothing is left then) or when the recording stopped early (the video
    // with the frames up to there is in place, and Error() says so).
    bool Wait();

    // Whether a recording has been started and its thread has not yet been waited for.
    bool Running() const { return thread_.joinable(); }
    // Whether the thread has done all it will do (Wait then returns at once).
    bool Finished() const { return finished_.load(); }
    // Whether the encoder is set up (the video libraries loaded, the file's header written) and
    // encoding the frames as they come.
    bool Encoding() const { return encoding_.load(); }
    // Frames encoded so far.
    long FramesEncoded() const { return encoded_.load(); }
    // The video's name: the one Start opened, or, once Finished, the one it was given without
    // replacing a file.
    std::string Path() const;
    // One line; empty while all is well. Read it after Add has returned false or after Wait.
    std::string Error() const;
    // What there is to say of a video put in place, once Finished: "" or a remark (its temporary
    // could not be removed).
    std::string Note() const;

private:
    struct Slot {
        std::vector<std::uint8_t> page;
        std::vector<std::uint8_t> palette;
    };
    void Encode();
    void SetError(const std::string& message);

    std::string path_;  // the name given to Start, or the first free one made of it
    VideoRecorderSettings settings_;
    std::unique_ptr<OutputFile> file_;
    std::thread thread_;

    // The queue: slots [head, head + count) hold frames, oldest first. Guarded by mutex_.
    std::vector<Slot> slots_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    bool ending_ = false;  // no more frames will come
    mutable std::mutex mutex_;
    std::condition_variable ready_;

    bool taking_ = false;  // Add still takes frames (the display's thread alone)
    long taken_ = 0;
    std::atomic<long> encoded_{0};
    std::atomic<bool> finished_{false};
    std::atomic<bool> encoding_{false};
    std::string placed_;  // the name it was given once it was done; guarded by mutex_
    bool stoppedEarly_ = false;  // guarded by mutex_
    bool kept_ = false;          // the video is in place; guarded by mutex_
    std::string error_;          // guarded by mutex_
    std::string note_;           // guarded by mutex_ once the thread has ended
};

}  // namespace tunnel::media
