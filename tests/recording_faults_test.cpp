// Faults found by trying to break recording, each case as its user met it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace tunnel {
namespace {

using testing_support::ReadFile;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using testing_support::ToolRun;
using testing_support::ToolSettings;
using testing_support::WaitFor;

// A terminal for standard error, and what has been shown on it.
class Terminal {
public:
    Terminal() {
        EXPECT_EQ(openpty(&terminal_, &side_, nullptr, nullptr, nullptr), 0);
        fcntl(terminal_, F_SETFD, FD_CLOEXEC);
        fcntl(side_, F_SETFD, FD_CLOEXEC);
    }
    ~Terminal() {
        if (side_ >= 0) close(side_);
        close(terminal_);
    }
    // The side the program is given; closed here once it has it.
    int Side() const { return side_; }
    void Given() {
        close(side_);
        side_ = -1;
    }
    // Waits until the terminal has shown `text`.
    bool Shows(const std::string& text) {
        return WaitFor([&] {
            pollfd ready{terminal_, POLLIN, 0};
            char buffer[4096];
            while (poll(&ready, 1, 0) > 0) {
                const ssize_t got = read(terminal_, buffer, sizeof buffer);
                if (got <= 0) break;
                shown_.append(buffer, static_cast<std::size_t>(got));
            }
            return shown_.find(text) != std::string::npos;
        });
    }
    const std::string& Shown() const { return shown_; }

private:
    int terminal_ = -1;
    int side_ = -1;
    std::string shown_;
};

// Ctrl-C or SIGTERM while the encoder flushes what it holds at the end of a run ends the run as
// any interrupt does: by that signal, with nothing kept and the old file as it was.
TEST(RecordingFaults, AnInterruptDuringTheFinalFlushKeepsNothing) {
    for (int signal : {SIGINT, SIGTERM}) {
        ScratchFolder folder;
        std::ofstream(folder / "a.mp4") << "old";
        Terminal terminal;
        ToolSettings settings{folder.Path()};
        settings.standardError = terminal.Side();
        // 2560x1920 H.264: the encoder holds some forty frames when the last one is run.
        ToolRun run({"glowtunnel", "--frames", "60", "--scale", "8", "--aspect", "--video", "a.mp4"}, settings);
        terminal.Given();
        ASSERT_TRUE(terminal.Shows("finishing the video")) << terminal.Shown();
        kill(run.Pid(), signal);
        const ToolResult result = run.Wait();
        EXPECT_EQ(result.signal, signal) << terminal.Shown();
        EXPECT_TRUE(terminal.Shows("tunnelcap: interrupted; nothing was kept")) << terminal.Shown();
        EXPECT_TRUE(ReadFile(folder / "a.mp4") == "old") << "a.mp4 was replaced";
        EXPECT_EQ(folder.List(), std::vector<std::string>{"a.mp4"});
    }
}

}  // namespace
}  // namespace tunnel
