// tunnel-xscreensaver: adds the programs to XScreenSaver's list of hacks in ~/.xscreensaver, or
// takes them out again (hack_list.h).
//   tunnel-xscreensaver add|remove
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "hack_list.h"
#include "hacks.h"
#include "media/output_file.h"
#include "process/exit_codes.h"
#include "process/standard_descriptors.h"
#include "process/temporary_name.h"

namespace {

using tunnel::xscreensaver::Hack;

constexpr const char* kName = "tunnel-xscreensaver";

int Refuse(const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
    return tunnel::kExitUsage;
}

std::string Titles(const std::vector<Hack>& hacks) {
    std::string titles;
    for (std::size_t i = 0; i < hacks.size(); ++i) {
        titles += (i == 0 ? "" : i + 1 == hacks.size() ? " and " : ", ") + std::string(hacks[i].title);
    }
    return titles;
}

// The words of `text` in lines of at most `width` characters.
std::string Wrapped(std::string_view text, std::size_t width) {
    std::string lines;
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        if (column > 0 && column + 1 + word.size() > width) {
            lines += '\n';
            column = 0;
        }
        lines += (column > 0 ? " " : "") + std::string(word);
        column += (column > 0 ? 1 : 0) + word.size();
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    return lines + "\n";
}

std::string HelpText() {
    const std::vector<Hack> all(std::begin(tunnel::xscreensaver::kHacks), std::end(tunnel::xscreensaver::kHacks));
    return std::string("usage: ") + kName + " add|remove\n" +
           Wrapped("Adds the programs " + Titles(all) +
                       " to XScreenSaver's list of hacks in ~/.xscreensaver, or takes them out of it again.",
                   78) +
           "\n"
           "  add        add each of them that the list lacks at its end (one that is there\n"
           "             stays as it is, turned off or not)\n"
           "  remove     take every entry that runs one of them out of the list\n"
           "  --help     print this help and exit\n"
           "  --version  print the version and exit\n"
           "\n"
           "Every other line of the file is kept. The file is replaced in one step, and the\n"
           "file as it was is kept as ~/.xscreensaver.bak; one that is not there is made.\n"
           "Then xscreensaver-settings lists the hacks, and a running xscreensaver reads the\n"
           "file again by itself.\n"
           "\n"
           "Exit status: 0 once the list is as asked (also when nothing had to change); 2 for\n"
           "a bad command line, or a file that cannot be read, understood or written (one\n"
           "line says why, and the file is left as it was).\n";
}

int Tell(const std::string& text, bool outputClosed) {
    if (outputClosed) return Refuse("standard output is closed; there is nowhere to write to");
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
        return Refuse(std::string("cannot write to standard output: ") + (errno != 0 ? std::strerror(errno) : "write error"));
    }
    return tunnel::kExitDone;
}

// ~/.xscreensaver, where XScreenSaver reads it: in $HOME, or the user's home when that is not set.
std::string SettingsPath() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user && user->pw_dir ? user->pw_dir : "";
    }
    std::string path = home;
    if (!path.empty() && path.back() != '/') path += '/';
    return path + ".xscreensaver";
}

// The file's text; false with `error` set when it is there but cannot be read. `exists` is false
// (and the text empty) when there is none.
bool ReadWhole(const std::string& path, std::string& text, bool& exists, mode_t& mode, std::string& error) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    exists = fd >= 0 || errno != ENOENT;
    if (fd < 0) {
        if (!exists) return true;
        error = "cannot read '" + path + "': " + std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (fstat(fd, &status) == 0) mode = status.st_mode & 07777;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "cannot read '" + path + "': " + std::strerror(errno);
            close(fd);
            return false;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return true;
}

// Writes the text into the file, which then replaces what has its name in one step.
bool Write(tunnel::media::OutputFile& file, const std::string& text) {
    return file.Write(text.data(), text.size()) && file.Commit();
}

int Run(int argc, char** argv) {
    // A closed standard output would be the first file opened: the settings file, as like as not.
    const bool outputClosed = (tunnel::GuardStandardDescriptors() & tunnel::kStandardOutputWasClosed) != 0;
    // A file beyond the file size limit fails as a write, with its line, instead of ending the run.
    signal(SIGXFSZ, SIG_IGN);
    const std::string usage = std::string("usage: ") + kName + " add|remove";
    if (argc < 2) return Refuse("say add or remove; " + usage);
    if (argc > 2) return Refuse("unexpected argument '" + std::string(argv[2]) + "'; " + usage);
    const std::string_view what = argv[1];
    if (what == "--help") return Tell(HelpText(), outputClosed);
    if (what == "--version") return Tell(std::string(kName) + " " TUNNEL_VERSION "\n", outputClosed);
    if (what != "add" && what != "remove") return Refuse("unknown command '" + std::string(what) + "'; " + usage);
    const bool add = what == "add";

    const std::string path = SettingsPath();
    std::string text;
    std::string error;
    bool exists = false;
    mode_t mode = 0644;
    if (!ReadWhole(path, text, exists, mode, error)) return Refuse(error + "; nothing was changed");
    tunnel::xscreensaver::ListChange change;
    const auto& hacks = tunnel::xscreensaver::kHacks;
    if (!(add ? AddHacks(text, hacks, change, error) : RemoveHacks(text, hacks, change, error))) {
        return Refuse("cannot read '" + path + "' as XScreenSaver's settings: " + error + "; nothing was changed");
    }
    if (change.changed.empty()) {
        std::printf("%s: %s\n", kName,
                    (add ? "the hacks are in XScreenSaver's list already, in '" + path + "'"
                         : "none of the hacks is in XScreenSaver's list in '" + path + "'")
                        .c_str());
        return tunnel::kExitDone;
    }
    // The new file is begun first, so that one that cannot be written is said before anything is;
    // then the file as it was is kept beside it, and the new one takes its place.
    using tunnel::media::OutputFile;
    const std::string token = tunnel::RunToken(kName);
    OutputFile settings;
    if (!settings.Open(path, token, OutputFile::Kind::Single, OutputFile::Content::Text)) {
        return Refuse(settings.Error() + "; nothing was changed");
    }
    const std::string backup = path + ".bak";
    if (exists) {
        OutputFile old;
        if (!old.Open(backup, token, OutputFile::Kind::Single, OutputFile::Content::Text) || !Write(old, text)) {
            return Refuse(old.Error() + "; nothing was changed");
        }
        chmod(backup.c_str(), mode);
    }
    if (!Write(settings, change.text)) return Refuse(settings.Error() + "; nothing was changed");
    std::printf("%s: %s %s %s XScreenSaver's list in '%s'%s\n", kName, add ? "added" : "took", Titles(change.changed).c_str(),
                add ? "to" : "out of", path.c_str(),
                exists ? ("; the file as it was is '" + backup + "'").c_str() : ", a new file");
    return tunnel::kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        return Refuse("not enough memory");
    }
}
