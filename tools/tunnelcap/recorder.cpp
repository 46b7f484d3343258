#include "recorder.h"

#include <signal.h>
#include <unistd.h>
#include <isa-l/crc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "headless.h"
#include "interrupt.h"
#include "main_program.h"
#include "media/output_file.h"
#include "media/picture_renderer.h"
#include "media/pictures.h"
#include "media/video.h"
#include "memory_check.h"
#include "process/exit_codes.h"
#include "process/temporary_name.h"
#include "programs.h"
#include "progress.h"
#include "timeline.h"

namespace tunnel::capture {

using media::CommitFiles;
using media::FileToCommit;
using media::FollowLinks;
using media::GifEncoder;
using media::OutputFile;
using media::PictureRenderer;
using media::PictureShape;
using media::PixelLayout;
using media::RemoveTemporary;
using media::TemporaryName;
using media::VideoEncoder;
using media::WritePng;

namespace {

// Pressed at the last frame wanted, or earlier when the recording has to stop.
constexpr int kEndingKey = ' ';

// Whether an output that takes a file name was asked for.
bool Given(const std::string& path) { return !path.empty(); }

void Complain(const std::string& message) { std::fprintf(stderr, "tunnelcap: %s\n", message.c_str()); }

Span SpanOf(const Options& options) { return {options.from, options.frames, options.start, options.length}; }

class Recording {
public:
    explicit Recording(const Options& options)
        : options_(options),
          config_(*FindProgram(options.program)),
          token_(RunToken("tunnelcap")),
          shape_(options.Shape()),
          timeline_(options.animation == AnimationKind::Gif
                        ? Timeline::Gif(SpanOf(options), options.gifDelay)
                        : Timeline::AtRate(SpanOf(options), GifRate(options.gifDelay))),
          videoTimeline_(Timeline::AtRate(SpanOf(options), options.rate)),
          progress_(options.from, options.frames, ShowProgress(options)) {}

    // After a successful Commit the files are released and the PNG counters are equal, so this
    // finds nothing left to remove.
    ~Recording() { DiscardAll(); }

    int Run();

private:
    static bool ShowProgress(const Options& options);
    bool Open();
    void OnFrame(Platform& platform);
    bool WriteFrame(const Platform& platform, long frame);
    // The outputs of every frame output (--crc, --raw, --png), and the colour indices in the shape.
    bool WriteOutputFrame(const Platform& platform, long frame);
    // The pictures of the animation and the video that show the frame.
    bool WritePictures(const Platform& platform, long frame);
    bool WritePngFrame(long frame, const std::uint8_t* palette);
    bool Finish();
    bool Commit();
    void DiscardAll();
    // Removes everything unfinished, then ends as the failure or interrupt asks.
    int Failed();
    bool Fail(const std::string& message);
    bool Fail(const OutputFile& file);
    // An encoder's failure: the file's own where a write to it failed (a reader gone among them),
    // the encoder's otherwise.
    bool Fail(const OutputFile& file, const std::string& encoderError);
    // Opens one of the outputs that are a single file, refusing one that names the same file as
    // another output.
    bool OpenSingle(const char* option, OutputFile& file, const std::string& path,
                    OutputFile::Content content = OutputFile::Content::Binary);
    bool OpenPng(OutputFile& file, long frame);

    const Options& options_;
    const TunnelConfig& config_;
    const std::string token_;
    PictureShape shape_;
    Timeline timeline_;       // of the --animation output
    Timeline videoTimeline_;
    Progress progress_;

    OutputFile crc_{Interrupted}, raw_{Interrupted}, palette_{Interrupted}, gif_{Interrupted}, video_{Interrupted};
    struct Single {
        const char* option;
        const OutputFile* file;
    };
    std::vector<Single> singles_;  // the outputs of one file each that are open
    GifEncoder gifEncoder_;
    VideoEncoder animationEncoder_;  // the --animation output as an animated PNG or WebP
    // The first picture of timeline_ not yet added. It only moves forward, as the frames do.
    long nextPicture_ = 0;
    VideoEncoder videoEncoder_;
    long nextVideoPicture_ = 0;
    std::vector<std::uint8_t> picture_;  // the frame as colour indices in the shape, for GIF and PNG
    // The PNGs in RGB, where the shape mixes colours of neighbouring page pixels.
    std::optional<PictureRenderer> pngRenderer_;
    std::vector<std::uint8_t> pngPixels_;
    // The PNGs of frames from + pngCommitted_ .. from + pngWritten_ - 1 wait as temporaries.
    long pngWritten_ = 0;
    long pngCommitted_ = 0;
    bool crcFlushEachLine_ = false;
    std::string failure_;
    bool readerGone_ = false;
};

// With --crc printing to the terminal there is no bar; with --crc sent to a file and standard
// error still on the terminal, there is.
bool Recording::ShowProgress(const Options& options) {
    // On a terminal that standard output also writes to, the bar would break up that output.
    return isatty(STDERR_FILENO) && !(options.WritesToStandardOutput() && isatty(STDOUT_FILENO));
}

bool Recording::Fail(const std::string& message) {
    if (failure_.empty()) failure_ = message;
    return false;
}

bool Recording::Fail(const OutputFile& file) {
    // Has to come before the other overload fills failure_: the flag belongs to the first failure
    // alone, and decides whether the run ends by SIGPIPE or with a message.
    if (failure_.empty()) readerGone_ = file.ReaderGone();
    return Fail(file.Error());
}

bool Recording::Fail(const OutputFile& file, const std::string& encoderError) {
    return file.Failed() ? Fail(file) : Fail(encoderError);
}

namespace {

std::string Describe(const char* option, const OutputFile& file) {
    return std::string(option) + (file.Path() == "-" ? " (standard output)" : " '" + file.Path() + "'");
}

}  // namespace

bool Recording::OpenSingle(const char* option, OutputFile& file, const std::string& path,
                           OutputFile::Content content) {
    // The result of opening is looked at only after the comparison. Two options with one path also
    // share the token, so the second may fail to open, and a message that names both options
    // explains more than the bare error would.
    const bool opened = file.Open(path, token_, OutputFile::Kind::Single, content);
    for (const Single& earlier : singles_) {
        if (file.SameFileAs(*earlier.file)) {
            return Fail(Describe(earlier.option, *earlier.file) + " and " + Describe(option, file) +
                        " name the same file");
        }
    }
    if (!opened) return Fail(file);
    singles_.push_back({option, &file});
    return true;
}

// Compares a PNG with the single outputs only. The file is a local of the caller, so it is not
// added to singles_, where its pointer would outlive it.
bool Recording::OpenPng(OutputFile& file, long frame) {
    const bool opened = file.Open(options_.png->Name(frame), token_, OutputFile::Kind::Series);
    for (const Single& earlier : singles_) {
        if (file.SameFileAs(*earlier.file)) {
            return Fail(Describe(earlier.option, *earlier.file) + " and " + Describe("--png", file) +
                        " name the same file");
        }
    }
    return opened || Fail(file);
}

bool Recording::Open() {
    // A size beyond the memory there is is refused before anything is run or written.
    std::string memory;
    if (!MemoryIsEnough(options_, memory)) return Fail(memory);
    if (options_.crc && !OpenSingle("--crc", crc_, "-", OutputFile::Content::Text)) return false;
    crcFlushEachLine_ = options_.crc && isatty(STDOUT_FILENO);
    if (Given(options_.raw) && !OpenSingle("--raw", raw_, options_.raw)) return false;
    if (Given(options_.palette) && !OpenSingle("--palette", palette_, options_.palette)) return false;
    if (Given(options_.gif)) {
        if (!OpenSingle("--animation", gif_, options_.gif)) return false;
        if (options_.animation != AnimationKind::Gif) {
            try {
                if (!animationEncoder_.Start(gif_, options_.Animation())) return Fail(gif_, animationEncoder_.Error());
            } catch (const std::bad_alloc&) {
                return Fail("not enough memory for the animation '" + options_.gif + "'");
            }
        }
    }
    if (Given(options_.video)) {
        if (!OpenSingle("--video", video_, options_.video)) return false;
        try {
            if (!videoEncoder_.Start(video_, options_.Video())) return Fail(video_, videoEncoder_.Error());
        } catch (const std::bad_alloc&) {
            return Fail("not enough memory for the video '" + options_.video + "'");
        }
    }
    if (options_.png) {
        // Frames go to files of their own as they come; a folder that is not there is better found now.
        for (long frame : {options_.from, options_.frames}) {
            OutputFile probe(Interrupted);
            if (!OpenPng(probe, frame)) return false;
        }
    }
    try {
        // The colour indices in the shape: for the GIF, and for the PNGs unless they are in RGB.
        if ((options_.png && !shape_.Mixes()) || (Given(options_.gif) && options_.animation == AnimationKind::Gif)) {
            picture_.resize(shape_.Size());
        }
        if (options_.png && shape_.Mixes()) {
            pngRenderer_.emplace(shape_, PixelLayout::Rgb);
            pngPixels_.resize(shape_.Size() * 3);
        }
    } catch (const std::bad_alloc&) {
        return Fail("not enough memory for the pictures (" + shape_.SizeText() + ")");
    }
    return true;
}

// Leaves the finished PNG as a closed temporary. It is released so that the end of this function
// does not remove it, and counted only then: from frame 601, a pngWritten_ of 3 stands for frames
// 601 to 603, whose temporary names Commit and DiscardAll work out again from the number and the
// token.
bool Recording::WritePngFrame(long frame, const std::uint8_t* palette) {
    OutputFile file(Interrupted);
    if (!OpenPng(file, frame)) return false;
    std::string error;
    const bool written = pngRenderer_ ? WritePng(file, pngPixels_.data(), shape_.Width(), shape_.Height(), nullptr, error)
                                      : WritePng(file, picture_.data(), shape_.Width(), shape_.Height(), palette, error);
    // When the file has no error of its own, the reason is the one WritePng gave.
    if (!written || !file.Close()) return file.Failed() ? Fail(file) : Fail(error);
    file.Release();
    ++pngWritten_;
    return true;
}

bool Recording::WriteFrame(const Platform& platform, long frame) {
    if (frame == 1 && Given(options_.palette) && !palette_.Write(platform.palette.data(), kPaletteBytes)) {
        return Fail(palette_);
    }
    if (frame >= options_.from && !WriteOutputFrame(platform, frame)) return false;
    // A stretch that starts within the display of the frame before the first output can show it.
    return frame < options_.from - 1 || WritePictures(platform, frame);
}

bool Recording::WriteOutputFrame(const Platform& platform, long frame) {
    const std::uint8_t* page = platform.screen.data();
    if (options_.crc) {
        char line[32];
        // zlib's CRC-32 (the reflected gzip one), by ISA-L's carry-less multiplications: a third of
        // the time of zlib's own crc32 for a page, which it equals.
        const int length = std::snprintf(line, sizeof line, "%ld %08lx\n", frame,
                                         static_cast<unsigned long>(crc32_gzip_refl(0, page, kPageBytes)));
        if (!crc_.Write(line, static_cast<std::size_t>(length))) return Fail(crc_);
        if (crcFlushEachLine_ && !crc_.Flush()) return Fail(crc_);
    }
    if (Given(options_.raw) && !raw_.Write(page, kPageBytes)) return Fail(raw_);
    const std::uint8_t* palette = platform.palette.data();
    if (!picture_.empty()) shape_.Draw(page, picture_.data());
    if (options_.png) {
        if (pngRenderer_) pngRenderer_->Draw(page, palette, pngPixels_.data(), static_cast<std::ptrdiff_t>(shape_.Width()) * 3);
        if (!WritePngFrame(frame, palette)) return false;
    }
    return true;
}

bool Recording::WritePictures(const Platform& platform, long frame) {
    const std::uint8_t* page = platform.screen.data();
    const std::uint8_t* palette = platform.palette.data();
    const bool gif = Given(options_.gif) && options_.animation == AnimationKind::Gif;
    const auto gifShows = [&] { return nextPicture_ < timeline_.Pictures() && timeline_.FrameOf(nextPicture_) == frame; };
    if (gif && gifShows()) {
        // The colour indices are drawn for the frames output only.
        if (frame < options_.from) shape_.Draw(page, picture_.data());
        if (nextPicture_ == 0 &&
            !gifEncoder_.Start(gif_, shape_.Width(), shape_.Height(), palette, shape_.SampleAspect())) {
            return Fail(gif_, gifEncoder_.Error());
        }
    }
    while (Given(options_.gif) && gifShows()) {
        if (gif) {
            if (!gifEncoder_.Add(picture_.data(), timeline_.DelayOf(nextPicture_))) return Fail(gif_, gifEncoder_.Error());
        } else if (!animationEncoder_.Add(page, palette)) {
            return Fail(gif_, animationEncoder_.Error());
        }
        ++nextPicture_;
    }
    while (Given(options_.video) && nextVideoPicture_ < videoTimeline_.Pictures() &&
           videoTimeline_.FrameOf(nextVideoPicture_) == frame) {
        if (!videoEncoder_.Add(page, palette)) return Fail(video_, videoEncoder_.Error());
        ++nextVideoPicture_;
    }
    return true;
}

// Called from inside RunTunnel for each frame shown. A lack of memory is turned into a recorded
// failure here, so that the exception does not unwind through the running program.
void Recording::OnFrame(Platform& platform) {
    const long frame = platform.framesShown;
    bool written = false;
    try {
        written = WriteFrame(platform, frame);
    } catch (const std::bad_alloc&) {
        written = Fail("not enough memory to record frame " + std::to_string(frame));
    }
    progress_.Update(frame);
    // Ending the run early goes the way of a key press: the keystroke arrives during this frame.
    if (!written || PendingInterrupt()) platform.keysAtFrame.emplace(frame, kEndingKey);
}

bool Recording::Finish() {
    if (Given(options_.gif)) {
        if (options_.animation == AnimationKind::Gif) {
            if (!gifEncoder_.Finish()) return Fail(gif_, gifEncoder_.Error());
        } else if (!animationEncoder_.Finish([this](long framesLeft) { progress_.Finishing(framesLeft); })) {
            return Fail(gif_, animationEncoder_.Error());
        }
    }
    if (Given(options_.video) &&
        !videoEncoder_.Finish([this](long framesLeft) { progress_.Finishing(framesLeft); })) {
        return Fail(video_, videoEncoder_.Error());
    }
    for (OutputFile* file : {&crc_, &raw_, &palette_, &gif_, &video_}) {
        if (!file->Close()) return Fail(*file);
    }
    return true;
}

// Hands CommitFiles one numbered list, the single files first and then the PNGs, whose entries are
// worked out on demand. With 2 single files and PNGs from frame 10, entry 3 is frame 11. The
// numbering starts at options_.from and so relies on pngCommitted_ being 0, which holds because
// Run commits once.
bool Recording::Commit() {
    std::vector<FileToCommit> singles;
    for (OutputFile* file : {&raw_, &palette_, &gif_, &video_}) {
        // No temporary means that the output was written in place and has nothing to rename. crc_
        // is not in the list because it always goes to standard output.
        if (!file->Temporary().empty()) singles.push_back({file->Path(), file->Temporary(), file->Destination()});
    }
    const auto entry = [&](std::size_t i) {
        if (i < singles.size()) return singles[i];
        FileToCommit png;
        png.name = options_.png->Name(options_.from + static_cast<long>(i - singles.size()));
        if (!FollowLinks(png.name, png.destination)) png.destination = png.name;
        png.temporary = TemporaryName(png.destination, token_);
        return png;
    };
    std::string error;
    const bool committed =
        CommitFiles(singles.size() + static_cast<std::size_t>(pngWritten_ - pngCommitted_), entry, error);
    if (!committed) return Fail(error);
    // Released only when the whole commit has succeeded; on failure the files are left for
    // DiscardAll.
    for (OutputFile* file : {&raw_, &palette_, &gif_, &video_}) file->Release();
    pngCommitted_ = pngWritten_;
    return true;
}

void Recording::DiscardAll() {
    for (OutputFile* file : {&crc_, &raw_, &palette_, &gif_, &video_}) file->Discard();
    // The counter moves with each removal, so a second call, as from the destructor after Failed,
    // has nothing left to do.
    for (; pngCommitted_ < pngWritten_; ++pngCommitted_) {
        RemoveTemporary(options_.png->Name(options_.from + pngCommitted_), token_);
    }
}

int Recording::Failed() {
    progress_.End();
    DiscardAll();
    if (const int signal = PendingInterrupt()) {
        Complain("interrupted; nothing was kept");
        EndWithSignal(signal);
    }
    // Like any filter whose reader has gone away, it ends quietly by SIGPIPE.
    if (readerGone_ && BrokenPipeEndsQuietly()) EndWithSignal(SIGPIPE);
    Complain(failure_);
    return kExitUsage;
}

int Recording::Run() {
    try {
        if (!Open()) return Failed();

        auto platform = std::make_unique<Platform>();
        // A run of 600 frames ends as if someone pressed the key at frame 600.
        platform->keysAtFrame.emplace(options_.frames, kEndingKey);
        platform->onFrameShown = [this](Platform& headless) { OnFrame(headless); };
        auto state = std::make_unique<TunnelState>();
        // An interrupt during Open skips the run; the 0 is never judged, because the next test
        // returns first.
        const int programExit = PendingInterrupt() ? 0 : RunTunnel(config_, *platform, *state);

        // Comes before the look at the frame count: a run that was stopped early is also short of
        // frames, and would be reported as a program that ended by itself.
        if (PendingInterrupt() || !failure_.empty()) return Failed();
        for (const Platform::Call& call : platform->calls) {
            // A request for page memory that got 0 is the real cause of what follows, so it is
            // reported ahead of the exit code.
            if (call.kind == Platform::CallKind::TakePageMemory && call.value == 0) {
                Fail("not enough memory for the program's pages");
                return Failed();
            }
        }
        // An exit code of 0 is not enough. If 600 frames were asked for and the program stops
        // after 420, nothing is kept and the message names frame 420.
        if (programExit != 0 || platform->framesShown != options_.frames) {
            progress_.End();
            DiscardAll();
            Complain(platform->failure.empty() ? std::string(config_.name) + " ended by itself after frame " +
                                                     std::to_string(platform->framesShown)
                                               : platform->failure);
            return kExitProgramStopped;
        }
        if (!Finish()) return Failed();
        progress_.End();
    } catch (const std::bad_alloc&) {
        Fail("not enough memory for the recording");
        return Failed();
    }
    // Only the renames are atomic: an interrupt that came before them, during the encoder's
    // flush say, ends the run as any other does.
    HoldInterrupts();
    // Tested after the hold, so that an interrupt which arrived at any time up to it still leaves
    // the old files in place.
    if (PendingInterrupt()) return Failed();
    if (!Commit()) return Failed();
    // Said when the files are in place, so that a run that fails says one thing only.
    if (!options_.notice.empty()) Complain(options_.notice);
    return kExitDone;
}

}  // namespace

// The Recording lives only during this call, so its reference to options stays valid, and its
// destructor clears up on every way out.
int Record(const Options& options) {
    Recording recording(options);
    return recording.Run();
}

}  // namespace tunnel::capture
