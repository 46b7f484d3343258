// Runs tunnelcap as a user would, in a folder of its own, and collects what it printed.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tunnel::testing_support {

struct ToolResult {
    int exitCode = -1;  // -1 when ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

struct ToolSettings {
    std::string directory = ".";
    long fileSizeLimit = 0;      // bytes, 0 for none
    int standardError = -1;      // a descriptor to give it as standard error instead of a pipe
    bool discardOutput = false;  // standard output to /dev/null
};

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

}  // namespace tunnel::testing_support
