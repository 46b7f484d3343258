// Faults found by trying to break tunnelcap's recording, each case as its user met it.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/version.h>
}

#include "media/debian_packages.h"
#include "memory_check.h"
#include "options.h"
#include "sanitizer.h"
#include "tool_run.h"

namespace tunnel {
namespace {

using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::Terminal;
using testing_support::ToolResult;
using testing_support::ToolRun;
using testing_support::ToolSettings;
using testing_support::WaitFor;

// Ctrl-C or SIGTERM while the encoder flushes what it holds at the end of a run ends the run as
// any interrupt does: by that signal, with nothing kept and the old file as it was.
TEST(TunnelcapRecordingFaults, AnInterruptDuringTheFinalFlushKeepsNothing) {
    for (int signal : {SIGINT, SIGTERM}) {
        ScratchFolder folder;
        std::ofstream(folder / "a.mp4") << "old";
        Terminal terminal;
        ToolSettings settings{folder.Path()};
        settings.standardError = terminal.Side();
        // 2560x1920 H.264: the encoder holds some forty frames when the last one is run.
        ToolRun run({"glowtunnel", "--frames", "60", "--size", "8x", "--aspect", "4:3", "--video", "a.mp4"}, settings);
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

// Whether the process is still running: neither ended nor a zombie yet to be waited for.
bool StillRunning(pid_t pid) {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// Ctrl-C, SIGTERM and SIGHUP end a run by that signal, with nothing kept and the old file as it
// was; one that was ignored when tunnelcap started (nohup, a shell's trap '' INT, a service) stays
// ignored: the run goes on through it, until another signal ends it.
TEST(TunnelcapRecordingFaults, ASignalIgnoredAtTheStartStaysIgnored) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (const bool ignored : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (ignored ? ", ignored at the start" : ""));
            ScratchFolder folder;
            std::ofstream(folder / "a.gif") << "old";
            ToolSettings settings{folder.Path()};
            settings.discardOutput = true;
            if (ignored) settings.ignoredSignals = {signal};
            ToolRun run({"glowtunnel", "--frames", "2000000000", "--crc", "--gif", "a.gif"}, settings);
            // The GIF's temporary is there once the run is under way.
            ASSERT_TRUE(WaitFor([&] { return folder.List().size() == 2; }));
            kill(run.Pid(), signal);
            int ending = signal;
            if (ignored) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                EXPECT_TRUE(StillRunning(run.Pid())) << "ended by the ignored signal";
                ending = signal == SIGINT ? SIGTERM : SIGINT;
                kill(run.Pid(), ending);
            }
            const ToolResult result = run.Wait();
            EXPECT_EQ(result.signal, ending);
            EXPECT_EQ(result.err, "tunnelcap: interrupted; nothing was kept\n");
            EXPECT_EQ(folder.List(), std::vector<std::string>{"a.gif"});
            EXPECT_TRUE(ReadFile(folder / "a.gif") == "old") << "a.gif was replaced";
        }
    }
}

// When the reader of standard output, or of a named pipe, goes away after 100 bytes, the run ends
// quietly by SIGPIPE, as any filter does, whatever it writes there. Where SIGPIPE was ignored when
// tunnelcap started (as a service may start it), a broken pipe is what any write meets then: one
// line, exit code 2. Nothing is left either way.
TEST(TunnelcapRecordingFaults, AReaderThatGoesAwayEndsTheRunQuietly) {
    struct Case {
        std::vector<std::string> options;
        const char* fifo;  // the named pipe written to, or nullptr for standard output
    };
    const Case cases[] = {
        {{"--frames", "3000", "--video", "-"}, nullptr},
        {{"--frames", "3000", "--video", "/dev/stdout"}, nullptr},
        {{"--frames", "3000", "--video", "p.mkv"}, "p.mkv"},
        {{"--frames", "3000", "--video", "p.webm"}, "p.webm"},
        {{"--frames", "3000", "--rate", "60", "--video", "-"}, nullptr},
        {{"--frames", "100", "--gif", "p.webp"}, "p.webp"},
        {{"--frames", "3000", "--gif", "-"}, nullptr},
        {{"--frames", "3000", "--raw", "-"}, nullptr},
        {{"--frames", "300000", "--crc"}, nullptr},
    };
    for (const Case& c : cases) {
        for (const bool ignored : {false, true}) {
            SCOPED_TRACE(testing::PrintToString(c.options) + (ignored ? ", SIGPIPE ignored at the start" : ""));
            ScratchFolder folder;
            if (c.fifo) {
                ASSERT_EQ(mkfifo((folder / c.fifo).c_str(), 0600), 0);
            }
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            ToolSettings settings{folder.Path()};
            if (!c.fifo) settings.standardOutput = ends[1];
            if (ignored) settings.ignoredSignals = {SIGPIPE};
            std::vector<std::string> arguments = {"glowtunnel"};
            arguments.insert(arguments.end(), c.options.begin(), c.options.end());
            ToolRun run(arguments, settings);
            close(ends[1]);
            int reader = ends[0];
            if (c.fifo) {
                close(ends[0]);
                reader = open((folder / c.fifo).c_str(), O_RDONLY | O_CLOEXEC);  // once it opens it
                ASSERT_GE(reader, 0);
            }
            char buffer[100];
            std::size_t read = 0;
            for (ssize_t got; read < sizeof buffer && (got = ::read(reader, buffer, sizeof buffer - read)) > 0;) {
                read += static_cast<std::size_t>(got);
            }
            close(reader);
            EXPECT_EQ(read, sizeof buffer);
            const ToolResult result = run.Wait();
            if (ignored) {
                EXPECT_EQ(result.exitCode, 2);
                EXPECT_EQ(result.err.rfind("tunnelcap: cannot write ", 0), 0u) << result.err;
                EXPECT_TRUE(result.err.size() > 12 && result.err.find(": Broken pipe\n") == result.err.size() - 14)
                    << result.err;
            } else {
                EXPECT_EQ(result.signal, SIGPIPE) << result.err;
                EXPECT_EQ(result.err, "");
            }
            EXPECT_EQ(folder.List(), c.fifo ? std::vector<std::string>{c.fifo} : std::vector<std::string>{});
        }
    }
}

// A pipe, a socket or a device given by a path name, through any number of links, is written as it
// is: nothing is made beside it, and what it is named needs no ending to be a video.
TEST(TunnelcapRecordingFaults, PipesAndSocketsByTheirPathsAreWrittenAsTheyAre) {
    struct Case {
        std::string option, name;
        std::size_t bytes;  // written, or 0 for any number
        std::string begins;  // the output's first bytes
    };
    const std::string matroska = "\x1a\x45\xdf\xa3";
    const Case cases[] = {
        {"--raw", "/dev/stdout", 3 * 64000, ""},
        {"--raw", "/proc/self/fd/1", 3 * 64000, ""},
        {"--raw", "/dev/fd/1", 3 * 64000, ""},
        {"--animation", "/proc/self/fd/1", 0, "GIF89a"},
        {"--video", "stdout.mkv", 0, matroska},     // a link to /dev/stdout
        {"--video", "link-to-link", 0, matroska},   // a link to that link: no ending, a pipe
        {"--video", "-", 0, matroska},
    };
    for (const bool socket : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.option + " " + c.name + (socket ? " on a socket" : " on a pipe"));
            ScratchFolder folder;
            std::filesystem::create_symlink("/dev/stdout", folder / "stdout.mkv");
            std::filesystem::create_symlink("stdout.mkv", folder / "link-to-link");
            ToolSettings settings{folder.Path()};
            int ends[2] = {-1, -1};
            if (socket) {
                ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
                settings.standardOutput = ends[1];
            }
            ToolRun run({"glowtunnel", "--frames", "3", c.option, c.name}, settings);
            std::string out;
            if (socket) {
                close(ends[1]);
                char buffer[65536];
                for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(got));
                close(ends[0]);
            }
            const ToolResult result = run.Wait();
            if (!socket) out = result.out;
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err, "");
            if (c.bytes != 0) {
                EXPECT_EQ(out.size(), c.bytes);
            }
            EXPECT_GT(out.size(), 1000u);
            EXPECT_EQ(out.substr(0, c.begins.size()), c.begins);
            EXPECT_EQ(folder.List(), (std::vector<std::string>{"link-to-link", "stdout.mkv"}));
        }
    }
}

// A named pipe is opened when its reader comes, and a socket in the file system is connected to.
TEST(TunnelcapRecordingFaults, ANamedPipeAndASocketFileAreWrittenAsTheyAre) {
    ScratchFolder folder;
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    ToolRun fifoRun({"glowtunnel", "--frames", "2", "--raw", "fifo"}, ToolSettings{folder.Path()});
    std::string fromFifo;
    {
        std::ifstream reader(folder / "fifo", std::ios::binary);
        fromFifo.assign(std::istreambuf_iterator<char>(reader), {});
    }
    const ToolResult fifoResult = fifoRun.Wait();
    EXPECT_EQ(fifoResult.exitCode, 0) << fifoResult.err;
    EXPECT_EQ(fromFifo.size(), 2u * 64000);

    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = folder / "socket";
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    ToolRun socketRun({"glowtunnel", "--frames", "2", "--raw", "socket"}, ToolSettings{folder.Path()});
    const int connection = accept(listener, nullptr, nullptr);
    ASSERT_GE(connection, 0);
    std::string fromSocket;
    char buffer[65536];
    for (ssize_t got; (got = read(connection, buffer, sizeof buffer)) > 0;) fromSocket.append(buffer, static_cast<std::size_t>(got));
    close(connection);
    close(listener);
    const ToolResult socketResult = socketRun.Wait();
    EXPECT_EQ(socketResult.exitCode, 0) << socketResult.err;
    EXPECT_EQ(fromSocket.size(), 2u * 64000);
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"fifo", "socket"}));
}

// An encoder short of memory is one line, saying so: libx264 prints its own "malloc of size N
// failed", or nothing at all when a thread of its own cannot start, and either way ours was the
// second line, or gave no reason. It runs short when it opens, or later, when it takes the frames
// for its look-ahead: above the memory tunnelcap reckons the pictures need (memory_check.h), which
// it refuses below at once, and below what the encoder takes.
TEST(TunnelcapRecordingFaults, AnEncoderShortOfMemoryIsOneLineSayingSo) {
#if defined(TUNNEL_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit that would leave it running";
#endif
    const std::vector<std::string> arguments{"glowtunnel", "--frames", "50", "--size", "8x", "--aspect", "4:3", "--video", "a.mp4"};
    const std::vector<std::string_view> words(arguments.begin(), arguments.end());
    std::string error;
    const std::optional<capture::Options> options = capture::ParseOptions(words, error);
    ASSERT_TRUE(options) << error;
    const long long reckoned = capture::PictureMemory(*options);
    int refusedAtOnce = 0;
    int encoderShort = 0;
    for (long long limit : {reckoned / 4, reckoned / 2, reckoned + (64LL << 20), reckoned + (256LL << 20),
                            reckoned + (512LL << 20), reckoned + (1LL << 30)}) {
        SCOPED_TRACE(std::to_string(limit >> 20) + " MB");
        ScratchFolder folder;
        ToolSettings settings{folder.Path()};
        settings.memoryLimit = limit;
        const ToolResult result = RunTool(arguments, settings);
        if (result.exitCode == 0) continue;  // enough, on this machine
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(result.err.rfind("tunnelcap: not enough memory", 0), 0u) << result.err;
        EXPECT_EQ(folder.List(), std::vector<std::string>{});
        if (result.err.rfind("tunnelcap: not enough memory for pictures of 2560x1920", 0) == 0) ++refusedAtOnce;
        if (result.err == "tunnelcap: not enough memory for the libx264 encoder at 2560x1920 for 'a.mp4'\n") ++encoderShort;
    }
    EXPECT_EQ(refusedAtOnce, 2);
    EXPECT_GT(encoderShort, 0) << "the encoder had enough at every limit: the test tried nothing";
}

// A library that libavcodec needs, missing: the line names that library, and the Debian package
// that has it where that is known.
// FFmpeg's libraries make the videos and the animated PNG and WebP: a library that cannot be
// loaded, for want of another or of address space (ulimit -v), is named with what needed it, in
// the user's words: video, or the animation by its kind and name.
struct NeedingTheLibraries {
    std::vector<std::string> options;
    std::string neededFor;
};
const NeedingTheLibraries kNeedingTheLibraries[] = {
    {{"--video", "v.mkv"}, " for video"},
    {{"--gif", "a.webp"}, ", needed for the animated WebP 'a.webp'"},
    {{"--gif", "a.apng"}, ", needed for the animated PNG 'a.apng'"},
};

TEST(TunnelcapRecordingFaults, AMissingLibraryIsNamedWithItsPackage) {
    const std::string avcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    for (const NeedingTheLibraries& c : kNeedingTheLibraries) {
        SCOPED_TRACE(c.options[1]);
        ScratchFolder folder;
        ToolSettings settings{folder.Path()};
        settings.environment = {std::string("LD_LIBRARY_PATH=") + TUNNEL_AVCODEC_NEEDING_A_GONE_LIBRARY};
        std::vector<std::string> arguments = {"glowtunnel", "--frames", "3"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult result = RunTool(arguments, settings);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err, "tunnelcap: cannot load FFmpeg's " + avcodec + c.neededFor +
                                  ": it needs libtunnel-test-gone.so.1, which is not installed\n");
        EXPECT_EQ(folder.List(), std::vector<std::string>{});
    }
    const std::pair<const char*, const char*> known[] = {
        {"libx264.so.164", "libx264-164"}, {"libavcodec.so.59", "libavcodec59"}, {"libz.so.1", "zlib1g"},
        {"libSvtAv1Enc.so.1", "libsvtav1enc1"}, {"libtheoraenc.so.1", "libtheora0"}, {"libOpenCL.so.1", "ocl-icd-libopencl1"}};
    for (const auto& [library, package] : known) {
        ASSERT_NE(media::DebianPackageOf(library), nullptr) << library;
        EXPECT_STREQ(media::DebianPackageOf(library), package);
    }
    EXPECT_EQ(media::DebianPackageOf("libtunnel-test-gone.so.1"), nullptr);
}

TEST(TunnelcapRecordingFaults, LibrariesBeyondTheAddressSpaceAreNamedWithWhatNeedsThem) {
#if defined(TUNNEL_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit that would leave it running";
#endif
    // Room for a GIF, not for libavcodec and the hundred libraries it pulls in.
    constexpr long kLimit = 60'000 * 1024;
    ScratchFolder gifFolder;
    ToolSettings gifSettings{gifFolder.Path()};
    gifSettings.memoryLimit = kLimit;
    const ToolResult gif = RunTool({"glowtunnel", "--length", "1", "--gif", "a.gif"}, gifSettings);
    ASSERT_EQ(gif.exitCode, 0) << gif.err;
    const std::string avcodec = "libavcodec.so." + std::to_string(LIBAVCODEC_VERSION_MAJOR);
    for (const NeedingTheLibraries& c : kNeedingTheLibraries) {
        SCOPED_TRACE(c.options[1]);
        ScratchFolder folder;
        ToolSettings settings{folder.Path()};
        settings.memoryLimit = kLimit;
        std::vector<std::string> arguments = {"glowtunnel", "--length", "1"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ToolResult result = RunTool(arguments, settings);
        EXPECT_EQ(result.exitCode, 2);
        const std::string start = "tunnelcap: not enough memory to load FFmpeg's " + avcodec + c.neededFor + ": ";
        EXPECT_EQ(result.err.rfind(start, 0), 0u) << result.err;
        EXPECT_NE(result.err.find("failed to map segment"), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(folder.List(), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace tunnel
