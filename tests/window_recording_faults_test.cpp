// Faults found by trying to break the window's recordings, each case as its user met it.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "tool_run.h"
#include "window_captures/window_recording.h"

namespace tunnel {
namespace {

using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::WaitFor;

// The window's recordings, fed frames of nothing but colour 0 as an engine's thread would.
class Recordings {
public:
    explicit Recordings(const std::string& folder) : recording_("glowtunnel", folder) {}
    captures::WindowRecording& Recording() { return recording_; }
    void Offer(int frames) {
        for (int i = 0; i < frames; ++i) recording_.Offer(page_.data(), palette_.data(), ++number_);
    }
    // What the recording says, until `count` lines have come.
    std::vector<std::string> Lines(std::size_t count) {
        WaitFor([&] {
            for (std::string& line : recording_.TakeLines()) lines_.push_back(std::move(line));
            return lines_.size() >= count;
        });
        return lines_;
    }

private:
    captures::WindowRecording recording_;
    std::vector<std::uint8_t> page_ = std::vector<std::uint8_t>(64000), palette_ = std::vector<std::uint8_t>(768);
    long number_ = 0;
    std::vector<std::string> lines_;
};

// Takes started within one second, each while the one before is still being finished: each start
// line names the file its saved line names, and no two the same.
TEST(WindowRecordingFaults, EachRecordingIsAnnouncedUnderTheNameItIsSavedUnder) {
    ScratchFolder folder;
    Recordings recordings(folder.Path());
    const std::time_t now = std::time(nullptr);
    constexpr int kTakes = 12;
    for (int take = 0; take < kTakes; ++take) {
        recordings.Recording().Toggle(now);
        recordings.Offer(5);
        recordings.Recording().Toggle(now);
    }
    recordings.Recording().Finish();
    const std::vector<std::string> lines = recordings.Lines(2 * kTakes);
    ASSERT_EQ(lines.size(), 2u * kTakes);
    // "recording NAME from frame N", "saved NAME: 5 frames, ..."
    std::vector<std::string> announced, kept;
    for (const std::string& line : lines) {
        const std::size_t from = line.find(" from frame "), saved = line.find(": 5 frames, ");
        if (line.rfind("recording ", 0) == 0 && from != std::string::npos) {
            announced.push_back(line.substr(10, from - 10));
        } else if (line.rfind("saved ", 0) == 0 && saved != std::string::npos) {
            kept.push_back(line.substr(6, saved - 6));
        } else {
            ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(std::set<std::string>(announced.begin(), announced.end()).size(), std::size_t{kTakes});
    EXPECT_EQ(std::set<std::string>(kept.begin(), kept.end()), std::set<std::string>(announced.begin(), announced.end()));
    EXPECT_EQ(folder.List().size(), std::size_t{kTakes});
}

// Runs `check` in a child process as a user for whom permissions count (nobody, when the tests
// run as root), in a folder of that user's; its failures are the child's exit code.
void AsAnOrdinaryUser(const ScratchFolder& folder, void (*check)(const std::string& folder)) {
    if (geteuid() == 0) {
        ASSERT_EQ(chown(folder.Path().c_str(), testing_support::kNobody, testing_support::kNobody), 0);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(testing_support::kNobody) != 0 ||
                               setuid(testing_support::kNobody) != 0)) {
            _exit(100);
        }
        check(folder.Path());
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(folder.Path().c_str(), 0755);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's checks failed: " << status;
}

// A folder made read-only while a recording runs: the video is written into the file that held
// its name from the start, and the line says that the temporary beside it remains. A recording
// that cannot be given its name at all is kept as its temporary, and the line names that.
TEST(WindowRecordingFaults, AFolderMadeReadOnlyKeepsTheVideoUnderANameTheLineGives) {
    ScratchFolder folder;
    AsAnOrdinaryUser(folder, [](const std::string& path) {
        const std::string matroska = "\x1a\x45\xdf\xa3";
        {
            Recordings recordings(path);
            recordings.Recording().Toggle(std::time(nullptr));
            recordings.Offer(30);
            const std::string line = recordings.Lines(1).at(0);
            const std::string name = line.substr(std::string("recording ").size(), line.find(" from ") - 10);
            ASSERT_EQ(chmod(path.c_str(), 0555), 0);
            recordings.Recording().Toggle(std::time(nullptr));
            recordings.Recording().Finish();
            const std::vector<std::string> lines = recordings.Lines(2);
            ASSERT_EQ(lines.size(), 2u);
            const std::string saved = "saved " + name + ": 30 frames, 1 to 30 (0.428 s); the folder cannot be "
                                      "written: its temporary '";
            EXPECT_EQ(lines[1].substr(0, saved.size()), saved) << lines[1];
            EXPECT_NE(lines[1].find("' remains (Permission denied)"), std::string::npos) << lines[1];
            EXPECT_EQ(ReadFile(name).substr(0, 4), matroska);
            EXPECT_GT(ReadFile(name).size(), 1000u);
            ASSERT_EQ(chmod(path.c_str(), 0755), 0);
        }
        {
            // Its name taken from it (the empty file that held it removed), then no way to give it one.
            Recordings recordings(path);
            recordings.Recording().Toggle(std::time(nullptr) + 3600);
            recordings.Offer(30);
            const std::string line = recordings.Lines(1).at(0);
            const std::string name = line.substr(std::string("recording ").size(), line.find(" from ") - 10);
            ASSERT_EQ(unlink(name.c_str()), 0);
            ASSERT_EQ(chmod(path.c_str(), 0555), 0);
            recordings.Recording().Toggle(std::time(nullptr));
            recordings.Recording().Finish();
            const std::vector<std::string> lines = recordings.Lines(2);
            ASSERT_EQ(lines.size(), 2u);
            const std::string failed = "cannot write '" + name + "': Permission denied; the complete video is kept as '";
            ASSERT_EQ(lines[1].substr(0, failed.size()), failed) << lines[1];
            const std::string kept = lines[1].substr(failed.size(), lines[1].size() - failed.size() - 1);
            EXPECT_EQ(ReadFile(kept).substr(0, 4), matroska) << kept;
            EXPECT_GT(ReadFile(kept).size(), 1000u);
        }
    });
}

}  // namespace
}  // namespace tunnel
