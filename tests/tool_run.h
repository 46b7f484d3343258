// Runs tunnelcap as a user would, in a folder of its own, and collects what it printed.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tunnel::testing_support {

struct ToolResult {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ToolSettings {
    ToolSettings(std::string folder = ".") : directory(std::move(folder)) {}

    std::string directory;
    long fileSizeLimit = 0;      // bytes, 0 for none
    long memoryLimit = 0;        // bytes of address space, 0 for none
    int standardError = -1;      // a descriptor to give it as standard error instead of a pipe
    int standardOutput = -1;     // a descriptor to give it as standard output instead of a pipe
    bool discardOutput = false;  // standard output to /dev/null
    bool closeOutput = false;    // standard output closed
    // When the tests run as root: run it as the unprivileged user nobody, for whom permissions count.
    bool unprivileged = false;
    std::vector<std::string> environment;  // NAME=VALUE settings added to its environment
    std::vector<int> ignoredSignals;       // ignored when it starts, as nohup or trap '' leave them
    std::string program;                   // another of the project's tools to run; empty for tunnelcap
};

// The user and group ids of nobody, which ToolSettings::unprivileged runs as.
inline constexpr unsigned kNobody = 65534;

class ToolRun {
public:
    ToolRun(const std::vector<std::string>& arguments, const ToolSettings& settings = {});
    ToolRun(const ToolRun&) = delete;
    ToolRun& operator=(const ToolRun&) = delete;
    ~ToolRun();

    pid_t Pid() const { return pid_; }
    // Reads its output to the end and waits for it.
    ToolResult Wait();

private:
    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
};

inline ToolResult RunTool(const std::vector<std::string>& arguments, const ToolSettings& settings = {}) {
    return ToolRun(arguments, settings).Wait();
}

// A new empty folder, removed with everything in it at the end.
class ScratchFolder {
public:
    ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder();

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    // Everything in it, hidden files too, as sorted relative paths; folders end in '/'.
    std::vector<std::string> List() const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);

// The lines of a text, without their ends.
std::vector<std::string> Lines(const std::string& text);

// A terminal for a program's standard error, and what has been shown on it.
class Terminal {
public:
    Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;
    ~Terminal();
    // The side the program is given; closed here once it has it.
    int Side() const { return side_; }
    void Given();
    // Waits until the terminal has shown `text`.
    bool Shows(const std::string& text);
    const std::string& Shown() const { return shown_; }

private:
    int terminal_ = -1;
    int side_ = -1;
    std::string shown_;
};

// Waits until `ready` holds, for up to 20 seconds.
template <typename Ready>
bool WaitFor(Ready ready) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace tunnel::testing_support
