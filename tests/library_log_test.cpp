// What FFmpeg's libraries log is told to the encoder it is about, and to no other: two encoders
// that fail at the same time each report their own reason.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/log.h>
#include <libavutil/version.h>
}

#include "media/library_log.h"
#include "media/output_file.h"
#include "media/video.h"
#include "media/video_libraries.h"
#include "process/temporary_name.h"
#include "tool_run.h"

// libx264 keeps some of what it allocated for an encoder that it failed to open (the strings of its
// settings); the leak checker, which runs under the sanitizer build, would count them against us.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx264.so\n"; }

namespace tunnel::media {
namespace {

using testing_support::ScratchFolder;

// An object as the libraries log about it: it starts with its class, and may name the object it
// was made for.
struct Logging {
    const AVClass* type;
    Logging* parent = nullptr;
};

AVClass Class(const char* name, int parentOffset) {
    AVClass type{};
    type.class_name = name;
    type.item_name = av_default_item_name;
    type.version = LIBAVUTIL_VERSION_INT;
    type.parent_log_context_offset = parentOffset;
    return type;
}

const AVClass kParentless = Class("parentless", 0);
const AVClass kChild = Class("child", static_cast<int>(offsetof(Logging, parent)));

TEST(LibraryLog, KeepsEachErrorForTheLogThatWatchesItsObject) {
    std::string error;
    ASSERT_NE(LoadVideoLibraries(error), nullptr) << error;  // sets the libraries' log callback
    Logging first{&kParentless}, second{&kParentless}, nobodys{&kParentless};
    Logging firstsChild{&kChild, &first};
    LibraryLog a, b;
    a.Watch(&first);
    b.Watch(&second);
    av_log(&first, AV_LOG_ERROR, "the first failed\n");
    av_log(&second, AV_LOG_ERROR, "the second failed\n");
    av_log(&nobodys, AV_LOG_ERROR, "nobody's failure\n");
    EXPECT_EQ(a.TakeError(), "the first failed");
    EXPECT_EQ(b.TakeError(), "the second failed");
    EXPECT_EQ(a.TakeError(), "") << "taken once";
    // What is logged about an object made for a watched one is the watcher's too; what is not an
    // error is nobody's.
    av_log(&firstsChild, AV_LOG_ERROR, "the first's child failed\n");
    av_log(&second, AV_LOG_WARNING, "a warning\n");
    EXPECT_EQ(a.TakeError(), "the first's child failed");
    EXPECT_EQ(b.TakeError(), "");
    // Forgotten objects are nobody's.
    a.Forget();
    av_log(&first, AV_LOG_ERROR, "after\n");
    EXPECT_EQ(a.TakeError(), "");
}

// Two threads start encoders that fail in the same library for two different reasons, over and
// over: each error is its own encoder's.
TEST(LibraryLog, TwoEncodersFailingAtOnceEachReportTheirOwnReason) {
    ScratchFolder folder;
    const auto attempts = [&](int width, int height, const char* name, const std::string& reason) {
        std::vector<std::string> wrong;
        for (int i = 0; i < 60; ++i) {
            OutputFile file;
            ASSERT_TRUE(file.Open(folder / (std::string(name) + ".mp4"), RunToken("library_log_test"))) << file.Error();
            VideoSettings settings;
            settings.container = VideoContainer::Mp4;
            settings.quality = VideoQuality::High;
            // Twice the page at least: 4:2:0, which takes even sides.
            settings.shape = media::PictureShape::Fitted(width, height, PixelAspect::Square);
            settings.threads = 1;
            VideoEncoder encoder;
            EXPECT_FALSE(encoder.Start(file, settings));
            if (encoder.Error().find(reason) == std::string::npos) wrong.push_back(encoder.Error());
        }
        EXPECT_EQ(wrong, std::vector<std::string>{}) << "not '" << reason << "'";
    };
    std::thread odd([&] { attempts(641, 400, "odd-width", "width not divisible by 2"); });
    attempts(640, 401, "odd-height", "height not divisible by 2");
    odd.join();
}

}  // namespace
}  // namespace tunnel::media
