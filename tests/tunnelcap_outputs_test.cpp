// Where tunnelcap's outputs go, tried the ways that break tools: closed standard descriptors, no
// memory, destinations that change during a run, modes, read-only files, links, terminals under
// other names, two names of one file, the longest names and a full standard output; and each kind
// of output on a disk that fills and in a run that is interrupted.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/output_file.h"
#include "page.h"
#include "sanitizer.h"
#include "tool_run.h"

namespace tunnel {
namespace {

using testing_support::Lines;
using testing_support::ReadFile;
using testing_support::RunTool;
using testing_support::ScratchFolder;
using testing_support::ToolResult;
using testing_support::ToolRun;
using testing_support::ToolSettings;
using testing_support::WaitFor;
namespace fs = std::filesystem;

const std::string kOld = "old";

void WriteOld(const std::string& path, mode_t mode = 0644) {
    std::ofstream(path) << kOld;
    chmod(path.c_str(), mode);
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

// The CRC lines of the frames in a raw file.
std::vector<std::string> RawCrcLines(const std::string& raw, long from) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at + kPageBytes <= raw.size(); at += kPageBytes) {
        char line[32];
        std::snprintf(line, sizeof line, "%ld %08lx", from + static_cast<long>(at / kPageBytes),
                      crc32(0, reinterpret_cast<const Bytef*>(raw.data() + at), kPageBytes));
        lines.emplace_back(line);
    }
    return lines;
}

std::vector<std::string> ReferenceLines(const char* program, long from, long to) {
    const std::vector<std::string> all =
        Lines(ReadFile(std::string(TUNNEL_TEST_DATA) + "/conformance/crc-" + program + ".txt"));
    return {all.begin() + (from - 1), all.begin() + to};
}

void ExpectOneLine(const ToolResult& result, const std::string& part) {
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_EQ(result.err.rfind("tunnelcap: ", 0), 0u) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
}

// A closed standard output is no output file: the CRC lines never go into the raw file.
TEST(TunnelcapOutputs, ClosedStandardOutputIsNeverAnOutputFile) {
    ScratchFolder folder;
    ToolSettings settings{folder.Path()};
    settings.closeOutput = true;

    ToolResult result = RunTool({"glowtunnel", "--frames", "3", "--crc", "--raw", "x.raw"}, settings);
    ExpectOneLine(result, "standard output is closed; --crc writes to it");
    EXPECT_EQ(folder.List(), std::vector<std::string>{});

    result = RunTool({"--help"}, settings);
    ExpectOneLine(result, "standard output is closed; --help writes to it");

    result = RunTool({"glowtunnel", "--frames", "3", "--raw", "x.raw"}, settings);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string raw = ReadFile(folder / "x.raw");
    EXPECT_EQ(raw.size(), 3u * kPageBytes);
    EXPECT_EQ(RawCrcLines(raw, 1), ReferenceLines("glowtunnel", 1, 3));
}

TEST(TunnelcapOutputs, HelpToAFullStandardOutputSaysSo) {
    ToolSettings settings;
    settings.standardOutput = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(settings.standardOutput, 0);
    const ToolResult result = RunTool({"--help"}, settings);
    close(settings.standardOutput);
    ExpectOneLine(result, "cannot write the help to standard output: No space left on device");
}

// With less and less address space, a run either completes or says on one line that there is not
// enough memory, exit code 2, with nothing left behind and the old files untouched: never an abort.
TEST(TunnelcapOutputs, NotEnoughMemoryLeavesNothingBehind) {
#if defined(TUNNEL_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit that would leave it running";
#else
    constexpr long kMegabyte = 1 << 20;
    // The least address space in which the tool starts at all.
    long low = 1, high = 256;
    while (low < high) {
        const long middle = (low + high) / 2;
        ToolSettings settings;
        settings.memoryLimit = middle * kMegabyte;
        settings.discardOutput = true;
        if (RunTool({"--help"}, settings).exitCode == 0) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    ASSERT_LT(low, 256) << "tunnelcap --help does not run even in 256 MB";

    int shortOfMemory = 0;
    bool completed = false;
    for (long limit = low; limit < low + 64 && !completed; ++limit) {
        SCOPED_TRACE(std::to_string(limit) + " MB");
        ScratchFolder folder;
        WriteOld(folder / "a.gif");
        WriteOld(folder / "f1.png");
        ToolSettings settings{folder.Path()};
        settings.memoryLimit = limit * kMegabyte;
        const ToolResult result = RunTool({"glowtunnel", "--frames", "2", "--raw", "r.raw", "--animation", "a.gif", "--png",
                                           "f%d.png", "--size", "8x", "--aspect", "4:3"},
                                          settings);
        if (result.exitCode == 0) {
            completed = true;
            EXPECT_EQ(folder.List(), (std::vector<std::string>{"a.gif", "f1.png", "f2.png", "r.raw"}));
            EXPECT_EQ(ReadFile(folder / "r.raw").size(), 2u * kPageBytes);
            continue;
        }
        ++shortOfMemory;
        ExpectOneLine(result, "tunnelcap: not enough memory");
        EXPECT_EQ(folder.List(), (std::vector<std::string>{"a.gif", "f1.png"}));
        EXPECT_EQ(ReadFile(folder / "a.gif"), kOld);
        EXPECT_EQ(ReadFile(folder / "f1.png"), kOld);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(shortOfMemory, 0);
#endif
}

// Old f1.png .. f10.png and out.raw; f10.png becomes a folder once the frames are written, before
// the files are renamed into place. Every destination is checked before the first rename, so none of
// the old files is replaced.
TEST(TunnelcapOutputs, DestinationThatBecomesAFolderReplacesNothing) {
    ScratchFolder folder;
    for (int frame = 1; frame <= 9; ++frame) WriteOld(folder / ("f" + std::to_string(frame) + ".png"));
    WriteOld(folder / "out.raw");
    // The GIF on standard output, through a pipe that holds less than it, holds the run before its
    // commit until it is read.
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_GT(fcntl(out[1], F_SETPIPE_SZ, 4096), 0);
    ToolSettings settings{folder.Path()};
    settings.standardOutput = out[1];
    ToolRun run({"glowtunnel", "--frames", "10", "--png", "f%d.png", "--raw", "out.raw", "--animation", "-"}, settings);
    close(out[1]);
    const auto temporaries = [&] {
        int count = 0;
        for (const std::string& name : folder.List()) count += name.rfind(".f", 0) == 0;
        return count;
    };
    ASSERT_TRUE(WaitFor([&] { return temporaries() == 10; })) << testing::PrintToString(folder.List());
    fs::create_directory(folder / "f10.png");
    char buffer[65536];
    long gif = 0;
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) gif += got;
    close(out[0]);
    const ToolResult result = run.Wait();
    EXPECT_GT(gif, 4096) << "the GIF did not hold the run";
    ExpectOneLine(result, "cannot write 'f10.png': Is a directory");
    std::vector<std::string> expected = {"f10.png/", "out.raw"};
    for (int frame = 1; frame <= 9; ++frame) expected.push_back("f" + std::to_string(frame) + ".png");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.List(), expected);
    for (const std::string& name : expected) {
        if (name.back() != '/') {
            EXPECT_EQ(ReadFile(folder / name), kOld) << name;
        }
    }
}

// CommitFiles itself: a destination that turns into a folder between the checks and its rename is
// named with the files already replaced; one that is a folder from the start stops it before any.
TEST(TunnelcapOutputs, CommitSaysWhichFilesWereReplacedWhenARenameFails) {
    for (const int count : {4, 9}) {
        SCOPED_TRACE(std::to_string(count) + " files");
        ScratchFolder folder;
        std::vector<media::FileToCommit> files;
        for (int i = 1; i <= count; ++i) {
            const std::string name = "d" + std::to_string(i);
            files.push_back({name, folder / ("t" + std::to_string(i)), folder / name});
            std::ofstream(files.back().temporary) << "new";
            WriteOld(files.back().destination);
        }
        const int failing = count - 1;  // from 0
        int calls = 0;
        std::string error;
        const bool committed = media::CommitFiles(
            files.size(),
            [&](std::size_t i) {
                // The second pass is the renames.
                if (++calls == count + failing + 1) {
                    fs::remove(files[failing].destination);
                    fs::create_directory(files[failing].destination);
                }
                return files[i];
            },
            error);
        EXPECT_FALSE(committed);
        const std::string replaced = count == 4 ? "'d1', 'd2', 'd3'" : "'d1', 'd2', ..., 'd8' (8 files)";
        EXPECT_EQ(error, "cannot write 'd" + std::to_string(failing + 1) +
                             "': Is a directory; already replaced: " + replaced);
        for (int i = 0; i < count; ++i) {
            if (i != failing) {
                EXPECT_EQ(ReadFile(files[i].destination), i < failing ? "new" : kOld) << i;
            }
        }
    }

    ScratchFolder folder;
    std::ofstream(folder / "t1") << "new";
    std::ofstream(folder / "t2") << "new";
    WriteOld(folder / "d1");
    fs::create_directory(folder / "d2");
    const std::vector<media::FileToCommit> files = {{"d1", folder / "t1", folder / "d1"},
                                                      {"d2", folder / "t2", folder / "d2"}};
    std::string error;
    EXPECT_FALSE(media::CommitFiles(2, [&](std::size_t i) { return files[i]; }, error));
    EXPECT_EQ(error, "cannot write 'd2': Is a directory");
    EXPECT_EQ(ReadFile(folder / "d1"), kOld);
}

// A replaced file keeps its mode; one the user may not write is refused, as cp refuses it; root may
// write any, as with cp, and the file keeps its owner.
TEST(TunnelcapOutputs, ReplacingKeepsTheModeAndRefusesAReadOnlyFile) {
    for (const mode_t mode : {0600, 0640, 0755, 0444}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        ScratchFolder folder;
        WriteOld(folder / "f.raw", mode);
        const ToolResult result = RunTool({"glowtunnel", "--raw", "f.raw"}, {folder.Path()});
        if (mode == 0444 && geteuid() != 0) {
            ExpectOneLine(result, "cannot write 'f.raw': Permission denied");
            EXPECT_EQ(ReadFile(folder / "f.raw"), kOld);
        } else {
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(ReadFile(folder / "f.raw").size(), static_cast<std::size_t>(kPageBytes));
        }
        EXPECT_EQ(ModeOf(folder / "f.raw"), mode);
        EXPECT_EQ(folder.List(), std::vector<std::string>{"f.raw"});
    }

    // For a user other than root, whom permissions bind, in a folder that user may write.
    ScratchFolder folder;
    chmod(folder.Path().c_str(), 0777);
    WriteOld(folder / "ro.raw", 0444);
    WriteOld(folder / "ro-2.png", 0444);
    if (geteuid() == 0) {
        ASSERT_EQ(chown((folder / "ro.raw").c_str(), testing_support::kNobody, testing_support::kNobody), 0);
        ASSERT_EQ(chown((folder / "ro-2.png").c_str(), testing_support::kNobody, testing_support::kNobody), 0);
    }
    ToolSettings settings{folder.Path()};
    settings.unprivileged = true;
    ExpectOneLine(RunTool({"glowtunnel", "--raw", "ro.raw"}, settings), "cannot write 'ro.raw': Permission denied");
    ExpectOneLine(RunTool({"glowtunnel", "--frames", "3", "--png", "ro-%d.png"}, settings),
                  "cannot write 'ro-2.png': Permission denied");
    EXPECT_EQ(ReadFile(folder / "ro.raw"), kOld);
    EXPECT_EQ(ReadFile(folder / "ro-2.png"), kOld);
    EXPECT_EQ(folder.List(), (std::vector<std::string>{"ro-2.png", "ro.raw"}));

    if (geteuid() == 0) {
        // Root replaces another user's file, which stays that user's.
        ScratchFolder owned;
        WriteOld(owned / "f.raw", 0640);
        ASSERT_EQ(chown((owned / "f.raw").c_str(), testing_support::kNobody, testing_support::kNobody), 0);
        ASSERT_EQ(RunTool({"glowtunnel", "--raw", "f.raw"}, {owned.Path()}).exitCode, 0);
        struct stat status {};
        ASSERT_EQ(stat((owned / "f.raw").c_str(), &status), 0);
        EXPECT_EQ(status.st_uid, testing_support::kNobody);
        EXPECT_EQ(status.st_gid, testing_support::kNobody);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
        EXPECT_EQ(status.st_size, kPageBytes);
    }
}

// A symbolic link is written through, atomically, in its target's folder: the link stays a link. A
// hard link is another name of the old file, and keeps it.
TEST(TunnelcapOutputs, LinksAreWrittenThroughAndHardLinksKeepTheOldFile) {
    ScratchFolder folder;
    fs::create_directory(folder / "here");
    fs::create_directory(folder / "there");
    WriteOld(folder / "there/relative.raw", 0600);
    WriteOld(folder / "there/absolute.gif");
    WriteOld(folder / "there/chained.raw");
    fs::create_symlink("../there/relative.raw", folder / "here/relative.raw");
    fs::create_symlink(folder / "there/absolute.gif", folder / "here/absolute.gif");
    fs::create_symlink("../there/chained.raw", folder / "there/link.raw");
    fs::create_symlink("../there/link.raw", folder / "here/chained.raw");
    fs::create_symlink("../there/new.pal", folder / "here/dangling.pal");
    WriteOld(folder / "here/f1.png");
    fs::create_symlink("../there/f2.png", folder / "here/f2.png");

    ToolResult result = RunTool({"twintunnel", "--frames", "2", "--raw", "relative.raw", "--animation", "absolute.gif",
                                 "--palette", "dangling.pal", "--png", "f%d.png"},
                                {folder / "here"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    result = RunTool({"twintunnel", "--raw", "chained.raw"}, {folder / "here"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* link : {"relative.raw", "absolute.gif", "chained.raw", "dangling.pal", "f2.png"}) {
        EXPECT_TRUE(fs::is_symlink(folder / (std::string("here/") + link))) << link;
    }
    EXPECT_EQ(ReadFile(folder / "there/relative.raw").size(), 2u * kPageBytes);
    EXPECT_EQ(ModeOf(folder / "there/relative.raw"), 0600u);
    EXPECT_EQ(ReadFile(folder / "there/absolute.gif").rfind("GIF89a", 0), 0u);
    EXPECT_EQ(ReadFile(folder / "there/chained.raw").size(), static_cast<std::size_t>(kPageBytes));
    EXPECT_EQ(ReadFile(folder / "there/new.pal").size(), 768u);
    EXPECT_EQ(ReadFile(folder / "there/f2.png").rfind("\x89PNG", 0), 0u);
    EXPECT_EQ(folder.List(),
              (std::vector<std::string>{"here/", "here/absolute.gif", "here/chained.raw", "here/dangling.pal",
                                        "here/f1.png", "here/f2.png", "here/relative.raw", "there/",
                                        "there/absolute.gif", "there/chained.raw", "there/f2.png", "there/link.raw",
                                        "there/new.pal", "there/relative.raw"}));

    // A link and its target are one file.
    ExpectOneLine(RunTool({"twintunnel", "--raw", "relative.raw", "--palette", "../there/relative.raw"}, {folder / "here"}),
                  "--raw 'relative.raw' and --palette '../there/relative.raw' name the same file");
    // A loop of links.
    fs::create_symlink("loop-b", folder / "here/loop-a");
    fs::create_symlink("loop-a", folder / "here/loop-b");
    ExpectOneLine(RunTool({"twintunnel", "--raw", "loop-a"}, {folder / "here"}),
                  "cannot write 'loop-a': Too many levels of symbolic links");

    // A hard link: the name given gets the new file, the other name keeps the old one.
    ScratchFolder linked;
    WriteOld(linked / "a.raw");
    fs::create_hard_link(linked / "a.raw", linked / "b.raw");
    ASSERT_EQ(RunTool({"twintunnel", "--raw", "a.raw"}, {linked.Path()}).exitCode, 0);
    EXPECT_EQ(ReadFile(linked / "a.raw").size(), static_cast<std::size_t>(kPageBytes));
    EXPECT_EQ(ReadFile(linked / "b.raw"), kOld);
    EXPECT_EQ(linked.List(), (std::vector<std::string>{"a.raw", "b.raw"}));
}

// Binary output to a terminal is refused whatever name the terminal goes by; the CRC lines, text,
// may go there.
TEST(TunnelcapOutputs, BinaryOutputToATerminalIsRefusedHoweverNamed) {
    int terminal = -1, side = -1;
    char sideName[256] = {};
    ASSERT_EQ(openpty(&terminal, &side, sideName, nullptr, nullptr), 0);
    fcntl(terminal, F_SETFD, FD_CLOEXEC);
    fcntl(side, F_SETFD, FD_CLOEXEC);
    const auto drain = [&] {
        std::string shown;
        char buffer[65536];
        for (;;) {
            pollfd ready{terminal, POLLIN, 0};
            if (poll(&ready, 1, 100) <= 0) break;
            const ssize_t got = read(terminal, buffer, sizeof buffer);
            if (got <= 0) break;
            shown.append(buffer, static_cast<std::size_t>(got));
        }
        return shown;
    };
    ScratchFolder folder;
    ToolSettings settings{folder.Path()};
    settings.standardOutput = side;
    for (const std::string& name : {std::string("-"), std::string("/dev/stdout"), std::string("/proc/self/fd/1"),
                                   std::string("/dev/tty"), std::string(sideName)}) {
        for (const char* option : {"--raw", "--animation", "--palette"}) {
            SCOPED_TRACE(std::string(option) + " " + name);
            ExpectOneLine(RunTool({"glowtunnel", option, name}, settings), "not writing binary output to a terminal");
            EXPECT_EQ(drain(), "");
        }
    }
    const ToolResult result = RunTool({"glowtunnel", "--crc"}, settings);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(drain(), ReferenceLines("glowtunnel", 1, 1)[0] + "\r\n");
    EXPECT_EQ(folder.List(), std::vector<std::string>{});
    close(side);
    close(terminal);
}

// Names up to the file system's limit work, however little room that leaves for the temporary's
// name; two long names alike but for their ends get temporaries of their own.
TEST(TunnelcapOutputs, NamesUpToTheLimitAreWritten) {
    ScratchFolder folder;
    const std::string alike(240, 'x');
    const std::string raw = alike + "a.raw";                   // 245 bytes
    const std::string gif = alike + "b.gif";                   // 245
    const std::string palette = std::string(251, 'p') + ".pal";  // 255
    const std::string png = std::string(250, 'f') + "%d.png";    // 255 for frames 1..9
    const ToolResult result = RunTool(
        {"bandtunnel", "--frames", "2", "--raw", raw, "--animation", gif, "--palette", palette, "--png", png},
        {folder.Path()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> expected = {raw, gif, palette, std::string(250, 'f') + "1.png",
                                         std::string(250, 'f') + "2.png"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folder.List(), expected);
    EXPECT_EQ(ReadFile(folder / raw).size(), 2u * kPageBytes);
    EXPECT_EQ(ReadFile(folder / gif).rfind("GIF89a", 0), 0u);

    // Beyond the limit the name itself is too long.
    ExpectOneLine(RunTool({"bandtunnel", "--raw", std::string(256, 'n')}, {folder.Path()}), "File name too long");
}

extern "C" void NoteAlarm(int) {}

bool NeverInterrupted() { return false; }

// Writes of every size, small ones gathered and large ones written from where they are, arrive in
// order and whole through a pipe that is read slowly while a signal that is no interrupt (a timer's
// SIGALRM, with a handler, so that no call restarts by itself) cuts them short again and again:
// each goes on where it stopped.
TEST(TunnelcapOutputs, WritesCutShortBySignalsGoOnWhereTheyStopped) {
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    std::string received;
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    std::thread reader([&] {
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the writer is the one cut short
        char buffer[4096];
        for (ssize_t got; (got = read(ends[0], buffer, sizeof buffer)) > 0;) {
            received.append(buffer, static_cast<std::size_t>(got));
            if (received.size() % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    struct sigaction action {}, before {};
    action.sa_handler = NoteAlarm;
    sigemptyset(&action.sa_mask);
    sigaction(SIGALRM, &action, &before);
    const itimerval often{{0, 300}, {0, 300}};
    setitimer(ITIMER_REAL, &often, nullptr);

    std::string written;
    std::uint32_t seed = 12345;
    media::OutputFile file(NeverInterrupted);
    const bool opened = file.Open("/proc/self/fd/" + std::to_string(ends[1]), "tunnelcap-test");
    close(ends[1]);
    bool ok = opened;
    for (const std::size_t size : {1, 100, 65535, 1, kPageBytes, kPageBytes, 3, 70000, 65536, 17, 200000, 65535,
                                   kPageBytes, 2, 131072, kPageBytes}) {
        std::string part(size, '\0');
        for (char& byte : part) byte = static_cast<char>((seed = seed * 1103515245 + 12345) >> 24);
        ok = ok && file.Write(part.data(), part.size());
        written += part;
    }
    ok = ok && file.Close();
    const itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &before, nullptr);
    if (!ok) close(ends[0]);
    reader.join();
    ASSERT_TRUE(ok) << file.Error();
    ASSERT_EQ(received.size(), written.size());
    EXPECT_TRUE(received == written) << "bytes out of order or lost";
}

// One kind of output, and the file under its name from before the run.
struct OutputKind {
    const char* what;
    std::vector<std::string> outputs;
    std::string old;    // there before the run
    std::string fails;  // the output that meets the full disk: the old file's, unless named
    std::uintmax_t underWay = 100'000;  // bytes written when the run is interrupted
};

void PrintTo(const OutputKind& kind, std::ostream* os) { *os << kind.what; }

// Whether the run has made a file besides the old one, and written `bytes` in all.
bool Written(const ScratchFolder& folder, const std::string& old, std::uintmax_t bytes) {
    bool made = false;
    std::uintmax_t written = 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder.Path())) {
        if (entry.is_regular_file() && entry.path() != folder / old) {
            made = true;
            written += entry.file_size();
        }
    }
    return made && written >= bytes;
}

class EachOutput : public testing::TestWithParam<OutputKind> {};

// A disk that fills part way through a run (the file size limit stands in for it) and a run ended
// by SIGTERM part way: one line, nothing left under the outputs' names, temporaries included, and
// the file that was there before untouched, with its mode; replaced at last, it keeps that mode.
TEST_P(EachOutput, FullDiskAndInterruptLeaveNothingAndKeepTheOldFile) {
    const OutputKind& kind = GetParam();
    const std::string fails = kind.fails.empty() ? kind.old : kind.fails;
    ScratchFolder folder;
    fs::create_directory(folder / "png");
    WriteOld(folder / kind.old, 0600);
    const std::vector<std::string> before = folder.List();
    const auto expectOldFileKept = [&] {
        EXPECT_EQ(folder.List(), before);
        EXPECT_EQ(ReadFile(folder / kind.old), kOld);
        EXPECT_EQ(ModeOf(folder / kind.old), 0600u);
    };

    std::vector<std::string> arguments = {"glowtunnel", "--frames", "300", "--size", "2x"};
    arguments.insert(arguments.end(), kind.outputs.begin(), kind.outputs.end());
    ToolSettings settings{folder.Path()};
    settings.fileSizeLimit = 3 * kPageBytes;  // the raw file fails at its fourth frame
    ExpectOneLine(RunTool(arguments, settings), "cannot write '" + fails + "': File too large");
    expectOldFileKept();

    arguments = {"glowtunnel", "--frames", "2000000000"};
    arguments.insert(arguments.end(), kind.outputs.begin(), kind.outputs.end());
    ToolSettings interrupted{folder.Path()};
    interrupted.discardOutput = true;
    ToolRun run(arguments, interrupted);
    ASSERT_TRUE(WaitFor([&] { return Written(folder, kind.old, kind.underWay); })) << "nothing under way";
    kill(run.Pid(), SIGTERM);
    const ToolResult result = run.Wait();
    EXPECT_EQ(result.signal, SIGTERM) << result.err;
    EXPECT_NE(result.err.find("interrupted"), std::string::npos) << result.err;
    expectOldFileKept();

    arguments = {"glowtunnel", "--frames", "20"};
    arguments.insert(arguments.end(), kind.outputs.begin(), kind.outputs.end());
    ASSERT_EQ(RunTool(arguments, {folder.Path()}).exitCode, 0);
    EXPECT_EQ(ModeOf(folder / kind.old), 0600u);
    EXPECT_GT(fs::file_size(folder / kind.old), 1000u);
}

const OutputKind kOutputKinds[] = {
    {"Raw", {"--raw", "f.raw"}, "f.raw", ""},
    {"Gif", {"--animation", "a.gif"}, "a.gif", ""},
    {"Apng", {"--animation", "a.apng"}, "a.apng", ""},
    // libwebp's encoder keeps the whole animation to its end: interrupted once its temporary is made.
    {"WebP", {"--animation", "a.webp"}, "a.webp", "", 0},
    {"Matroska", {"--video", "v.mkv"}, "v.mkv", ""},
    {"Mp4", {"--video", "v.mp4"}, "v.mp4", ""},
    {"WebM", {"--video", "v.webm"}, "v.webm", ""},
    {"QuickTime", {"--video", "v.mov"}, "v.mov", ""},
    // The PNGs and the GIF under way are removed as the raw file fails, or at the interrupt (some
    // fifteen frames in).
    {"PngsAndGifBesideRaw", {"--crc", "--png", "png/f%03d.png", "--animation", "a.gif", "--raw", "frames.raw"}, "a.gif",
     "frames.raw", 1'000'000},
};

INSTANTIATE_TEST_SUITE_P(Kinds, EachOutput, testing::ValuesIn(kOutputKinds),
                         [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace tunnel
