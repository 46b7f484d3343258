#include "recorder.h"

#include <signal.h>
#include <unistd.h>
#include <isa-l/crc.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gif_timeline.h"
#include "headless.h"
#include "interrupt.h"
#include "main_program.h"
#include "output_file.h"
#include "pictures.h"
#include "programs.h"
#include "progress.h"

namespace tunnel::capture {

namespace {

constexpr int kEndingKey = ' ';

bool Wanted(const std::string& path) { return !path.empty(); }

void Complain(const std::string& message) { std::fprintf(stderr, "tunnelcap: %s\n", message.c_str()); }

class Recording {
public:
    explicit Recording(const Options& options)
        : options_(options),
          config_(*FindProgram(options.program)),
          token_(RunToken()),
          shape_(options.scale, options.aspect),
          timeline_(options.OutputFrames()),
          progress_(options.frames, ShowProgress(options)) {}

    ~Recording() { DiscardAll(); }

    int Run();

private:
    static bool ShowProgress(const Options& options);
    bool Open();
    void OnFrame(Platform& platform);
    bool WriteFrame(const Platform& platform, long frame);
    bool WritePngFrame(long frame, const std::uint8_t* palette);
    bool Finish();
    bool Commit();
    void DiscardAll();
    // Removes everything unfinished, then ends as the failure or interrupt asks.
    int Failed();
    bool Fail(const std::string& message);
    bool Fail(const OutputFile& file);

    const Options& options_;
    const TunnelConfig& config_;
    const std::string token_;
    PictureShape shape_;
    GifTimeline timeline_;
    Progress progress_;

    OutputFile crc_, raw_, palette_, gif_;
    GifEncoder gifEncoder_;
    long nextPicture_ = 0;
    std::vector<std::uint8_t> picture_;
    // The PNGs of frames from + pngCommitted_ .. from + pngWritten_ - 1 wait as temporaries.
    long pngWritten_ = 0;
    long pngCommitted_ = 0;
    bool crcFlushEachLine_ = false;
    std::string failure_;
    bool readerGone_ = false;
};

bool Recording::ShowProgress(const Options& options) {
    const bool toStandardOutput = options.crc || options.raw == "-" || options.palette == "-" || options.gif == "-";
    // On a terminal that standard output also writes to, the bar would break up that output.
    return isatty(STDERR_FILENO) && !(toStandardOutput && isatty(STDOUT_FILENO));
}

bool Recording::Fail(const std::string& message) {
    if (failure_.empty()) failure_ = message;
    return false;
}

bool Recording::Fail(const OutputFile& file) {
    if (failure_.empty()) readerGone_ = file.ReaderGone();
    return Fail(file.Error());
}

bool Recording::Open() {
    if (options_.crc && !crc_.Open("-", token_)) return Fail(crc_);
    crcFlushEachLine_ = options_.crc && isatty(STDOUT_FILENO);
    if (Wanted(options_.raw) && !raw_.Open(options_.raw, token_)) return Fail(raw_);
    if (Wanted(options_.palette) && !palette_.Open(options_.palette, token_)) return Fail(palette_);
    if (Wanted(options_.gif) && !gif_.Open(options_.gif, token_)) return Fail(gif_);
    if (options_.png) {
        // Frames go to files of their own as they come; a folder that is not there is better found now.
        for (long frame : {options_.from, options_.frames}) {
            OutputFile probe;
            if (!probe.Open(options_.png->Name(frame), token_, OutputFile::Kind::Series)) return Fail(probe);
        }
    }
    if (options_.png || Wanted(options_.gif)) picture_.resize(shape_.Size());
    return true;
}

bool Recording::WritePngFrame(long frame, const std::uint8_t* palette) {
    OutputFile file;
    if (!file.Open(options_.png->Name(frame), token_, OutputFile::Kind::Series)) return Fail(file);
    std::string error;
    const bool written = WritePng(file, picture_.data(), shape_.Width(), shape_.Height(), palette, error);
    if (!written || !file.Close()) return file.Failed() ? Fail(file) : Fail(error);
    file.Release();
    ++pngWritten_;
    return true;
}

bool Recording::WriteFrame(const Platform& platform, long frame) {
    const std::uint8_t* page = platform.screen.data();
    if (frame == 1 && Wanted(options_.palette) && !palette_.Write(platform.palette.data(), kPaletteBytes)) {
        return Fail(palette_);
    }
    if (frame < options_.from) return true;

    if (options_.crc) {
        char line[32];
        // zlib's CRC-32 (the reflected gzip one), by ISA-L's carry-less multiplications: a third of
        // the time of zlib's own crc32 for a page, which it equals.
        const int length = std::snprintf(line, sizeof line, "%ld %08lx\n", frame,
                                         static_cast<unsigned long>(crc32_gzip_refl(0, page, kPageBytes)));
        if (!crc_.Write(line, static_cast<std::size_t>(length))) return Fail(crc_);
        if (crcFlushEachLine_ && !crc_.Flush()) return Fail(crc_);
    }
    if (Wanted(options_.raw) && !raw_.Write(page, kPageBytes)) return Fail(raw_);
    if (picture_.empty()) return true;

    const std::uint8_t* palette = platform.palette.data();
    shape_.Draw(page, picture_.data());
    if (options_.png && !WritePngFrame(frame, palette)) return false;
    if (Wanted(options_.gif)) {
        if (frame == options_.from && !gifEncoder_.Start(gif_, shape_.Width(), shape_.Height(), palette)) {
            return gif_.Failed() ? Fail(gif_) : Fail(gifEncoder_.Error());
        }
        if (nextPicture_ < timeline_.Pictures() && timeline_.FrameOf(nextPicture_) == frame - options_.from) {
            if (!gifEncoder_.Add(picture_.data(), timeline_.DelayOf(nextPicture_))) {
                return gif_.Failed() ? Fail(gif_) : Fail(gifEncoder_.Error());
            }
            ++nextPicture_;
        }
    }
    return true;
}

void Recording::OnFrame(Platform& platform) {
    const long frame = platform.framesShown;
    const bool written = WriteFrame(platform, frame);
    progress_.Update(frame);
    // Ending the run early goes the way of a key press: the keystroke arrives during this frame.
    if (!written || PendingInterrupt()) platform.keysAtFrame.emplace(frame, kEndingKey);
}

bool Recording::Finish() {
    if (Wanted(options_.gif) && !gifEncoder_.Finish()) return gif_.Failed() ? Fail(gif_) : Fail(gifEncoder_.Error());
    for (OutputFile* file : {&crc_, &raw_, &palette_, &gif_}) {
        if (!file->Close()) return Fail(*file);
    }
    return true;
}

bool Recording::Commit() {
    for (OutputFile* file : {&raw_, &palette_, &gif_}) {
        if (!file->Commit()) return Fail(*file);
    }
    for (; pngCommitted_ < pngWritten_; ++pngCommitted_) {
        const std::string name = options_.png->Name(options_.from + pngCommitted_);
        if (rename(TemporaryName(name, token_).c_str(), name.c_str()) != 0) {
            return Fail("cannot write '" + name + "': " + std::strerror(errno));
        }
    }
    return true;
}

void Recording::DiscardAll() {
    for (OutputFile* file : {&crc_, &raw_, &palette_, &gif_}) file->Discard();
    for (; pngCommitted_ < pngWritten_; ++pngCommitted_) {
        RemoveTemporary(options_.png->Name(options_.from + pngCommitted_), token_);
    }
}

int Recording::Failed() {
    DiscardAll();
    if (const int signal = PendingInterrupt()) {
        Complain("interrupted; nothing was kept");
        EndWithSignal(signal);
    }
    // Like any filter whose reader has gone away, it ends quietly by SIGPIPE.
    if (readerGone_) EndWithSignal(SIGPIPE);
    Complain(failure_);
    return kExitUsage;
}

int Recording::Run() {
    if (!Open()) return Failed();

    auto platform = std::make_unique<Platform>();
    platform->keysAtFrame.emplace(options_.frames, kEndingKey);
    platform->onFrameShown = [this](Platform& headless) { OnFrame(headless); };
    auto state = std::make_unique<TunnelState>();
    const int programExit = PendingInterrupt() ? 0 : RunTunnel(config_, *platform, *state);
    progress_.End();

    if (PendingInterrupt() || !failure_.empty()) return Failed();
    if (programExit != 0 || platform->framesShown != options_.frames) {
        DiscardAll();
        Complain(platform->failure.empty() ? std::string(config_.name) + " ended by itself after frame " +
                                                 std::to_string(platform->framesShown)
                                           : platform->failure);
        return kExitProgramStopped;
    }
    if (!Finish()) return Failed();
    HoldInterrupts();
    if (!Commit()) return Failed();
    return kExitDone;
}

}  // namespace

int Record(const Options& options) {
    Recording recording(options);
    return recording.Run();
}

}  // namespace tunnel::capture
