#include "tool_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace tunnel::testing_support {

ToolRun::ToolRun(const std::vector<std::string>& arguments, const ToolSettings& settings) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        if (chdir(settings.directory.c_str()) != 0) _exit(126);
        if (settings.fileSizeLimit > 0) {
            const auto bytes = static_cast<rlim_t>(settings.fileSizeLimit);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (settings.memoryLimit > 0) {
            const auto bytes = static_cast<rlim_t>(settings.memoryLimit);
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        }
        const int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(devNull, STDIN_FILENO);
        dup2(settings.standardOutput >= 0 ? settings.standardOutput : settings.discardOutput ? devNull : out[1],
             STDOUT_FILENO);
        if (settings.closeOutput) close(STDOUT_FILENO);
        dup2(settings.standardError >= 0 ? settings.standardError : err[1], STDERR_FILENO);
        const int terminal = settings.standardError >= 0 ? settings.standardError : settings.standardOutput;
        if (terminal >= 0 && isatty(terminal)) {
            // The terminal becomes its own, and its controlling terminal (/dev/tty).
            setsid();
            ioctl(STDERR_FILENO, TIOCSCTTY, 0);
            ioctl(STDOUT_FILENO, TIOCSCTTY, 0);
        }
        if (settings.unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
        }

        for (const std::string& setting : settings.environment) putenv(const_cast<char*>(setting.c_str()));
        for (const int signal : settings.ignoredSignals) std::signal(signal, SIG_IGN);
        std::vector<char*> argv;
        std::string program = settings.program.empty() ? TUNNELCAP : settings.program;
        argv.push_back(program.data());
        std::vector<std::string> copies(arguments);
        for (std::string& argument : copies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
}

ToolRun::~ToolRun() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        Wait();
    }
}

ToolResult ToolRun::Wait() {
    ToolResult result;
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    std::string* texts[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[65536];
            const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ScratchFolder::ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tunnelcap-test-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> ScratchFolder::List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
        // Lexically, so that a link is listed under its own name.
        std::string name = entry.path().lexically_relative(path_).string();
        if (entry.is_directory() && !entry.is_symlink()) name += "/";
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

Terminal::Terminal() {
    if (openpty(&terminal_, &side_, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("cannot open a terminal");
    fcntl(terminal_, F_SETFD, FD_CLOEXEC);
    fcntl(side_, F_SETFD, FD_CLOEXEC);
}

Terminal::~Terminal() {
    if (side_ >= 0) close(side_);
    close(terminal_);
}

void Terminal::Given() {
    close(side_);
    side_ = -1;
}

bool Terminal::Shows(const std::string& text) {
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

}  // namespace tunnel::testing_support
