#include "output_file.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "process/temporary_name.h"

namespace tunnel::media {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;
constexpr int kMostLinks = 40;  // as the kernel follows at most 40 links in a path
constexpr long kNameLimit = NAME_MAX;

// "dir/" of "dir/name", "" of "name".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The full name of path, with links, "." and ".." in its folders followed; "" when the folder is
// not there.
std::string FullName(const std::string& path) {
    const std::string folder = FolderOf(path);
    char* real = realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!real) return {};
    std::string full = real;
    std::free(real);
    if (full.back() != '/') full += '/';
    return full + NameOf(path);
}

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// Renames temporary to target unless something has that name already: 0, or the errno (EEXIST when
// the name is taken).
int RenameWithoutReplacing(const std::string& temporary, const std::string& target) {
    if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
    // A file system that cannot rename without replacing: a hard link fails as well on a name
    // that is taken.
    if (link(temporary.c_str(), target.c_str()) == 0) {
        unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Nor hard links: look first, then rename.
    struct stat status;
    if (lstat(target.c_str(), &status) == 0) return EEXIST;
    return rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Gives a finished temporary the first of the names names(first) ... names(last) that nothing has,
// never replacing a file (a name taken in between is passed over). False with `error` set to one
// line, the temporary left where it is.
bool PlaceWithoutReplacing(const std::string& temporary, const NameSeries& names, int first,
                           int last, std::string& placed, std::string& error) {
    for (int attempt = first;; ++attempt) {
        const std::string target = names(attempt);
        const int result = RenameWithoutReplacing(temporary, target);
        if (result == 0) {
            placed = target;
            return true;
        }
        if (result != EEXIST || attempt >= last) {
            error = result == EEXIST ? "cannot write " + Quoted(names(first)) + ": it and all names up to " +
                                           Quoted(target) + " exist"
                                     : "cannot write " + Quoted(target) + ": " + std::strerror(result);
            return false;
        }
    }
}

// The files already replaced, for a message: all of them when there are few, or the first two
// and the last.
class ReplacedList {
public:
    void Add(const std::string& name) {
        if (names_.size() < kNamed) {
            names_.push_back(name);
        } else {
            last_ = name;
        }
        ++count_;
    }
    bool Empty() const { return count_ == 0; }
    std::string Text() const {
        std::string text;
        const auto add = [&](const std::string& item) { text += (text.empty() ? "" : ", ") + item; };
        if (count_ <= kNamed + 1) {
            for (const std::string& name : names_) add(Quoted(name));
            if (count_ == kNamed + 1) add(Quoted(last_));
            return text;
        }
        add(Quoted(names_[0]));
        add(Quoted(names_[1]));
        add("...");
        add(Quoted(last_) + " (" + std::to_string(count_) + " files)");
        return text;
    }

private:
    static constexpr std::size_t kNamed = 4;
    std::vector<std::string> names_;
    std::string last_;
    std::size_t count_ = 0;
};

}  // namespace

bool FollowLinks(const std::string& path, std::string& destination) {
    destination = path;
    for (int hop = 0; hop <= kMostLinks; ++hop) {
        struct stat status;
        if (lstat(destination.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1, '\0');
        const ssize_t length = readlink(destination.c_str(), target.data(), target.size());
        if (length < 0) return true;  // let opening it tell what is wrong
        target.resize(static_cast<std::size_t>(length));
        destination = !target.empty() && target[0] == '/' ? target : FolderOf(destination) + target;
    }
    errno = ELOOP;
    return false;
}

std::string TemporaryName(const std::string& destination, const std::string& token) {
    const std::string folder = FolderOf(destination);
    long limit = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (limit <= 0 || limit > kNameLimit) limit = kNameLimit;
    return folder + tunnel::TemporaryName(NameOf(destination), token, static_cast<std::size_t>(limit));
}

void RemoveTemporary(const std::string& path, const std::string& token) {
    std::string destination;
    if (FollowLinks(path, destination)) unlink(TemporaryName(destination, token).c_str());
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(const char* what, int error) {
    if (error_.empty()) {
        errorNumber_ = error;
        error_ = std::string(what) + " " + (standardOutput_ ? std::string("standard output") : Quoted(path_)) + ": ";
        error_ += error == EINTR ? "interrupted" : std::strerror(error);
    }
    return false;
}

bool OutputFile::Open(const std::string& path, const std::string& token, Kind kind, Content content) {
    path_ = path;
    destination_ = path;
    buffer_.reserve(kBufferSize);
    const auto refuseTerminal = [&](const std::string& what) {
        error_ = "not writing binary output to a terminal (" + what + "); give a file or redirect it";
        return false;
    };
    struct stat status;
    if (path == "-" && kind == Kind::Single) {
        standardOutput_ = true;
        if (content == Content::Binary && isatty(STDOUT_FILENO)) return refuseTerminal("standard output");
        if (fstat(STDOUT_FILENO, &status) == 0 && !S_ISCHR(status.st_mode)) {
            haveInode_ = true;
            device_ = status.st_dev;
            inode_ = status.st_ino;
        }
        fd_ = STDOUT_FILENO;
        return true;
    }
    if (path.empty() || path.back() == '/') return Fail("cannot write", EISDIR);
    // A pipe, a socket or a character device, however many links lead to it (/dev/stdout,
    // /proc/self/fd/1, bash's >(...)), is written as it is: there is nothing to replace.
    if (stat(path.c_str(), &status) == 0 && (S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ||
                                             S_ISCHR(status.st_mode))) {
        return OpenAsItIs(status, kind, content);
    }
    if (!FollowLinks(path, destination_)) return Fail("cannot write", errno);

    const bool exists = stat(destination_.c_str(), &status) == 0;
    if (exists) {
        if (S_ISDIR(status.st_mode)) return Fail("cannot write", EISDIR);
        if (!S_ISREG(status.st_mode)) return OpenAsItIs(status, kind, content);
        // As cp: a file the user may not write is not replaced either.
        if (faccessat(AT_FDCWD, destination_.c_str(), W_OK, AT_EACCESS) != 0) return Fail("cannot write", errno);
        haveInode_ = true;
        device_ = status.st_dev;
        inode_ = status.st_ino;
    }
    fullName_ = FullName(destination_);

    const std::string temporary = TemporaryName(destination_, token);
    fd_ = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, exists ? 0600 : 0666);
    if (fd_ < 0) return Fail("cannot write", errno);
    ownsFd_ = true;
    temporary_ = temporary;
    seekable_ = true;
    if (exists) {
        // The new file takes the old one's place, with its owner, group and mode as far as the user
        // may set them.
        if (status.st_uid != geteuid() || status.st_gid != getegid()) {
            if (fchown(fd_, status.st_uid, status.st_gid) != 0 && fchown(fd_, static_cast<uid_t>(-1), status.st_gid) != 0) {
                // Not allowed: the file becomes the user's, as any new file would.
            }
        }
        if (fchmod(fd_, status.st_mode & 07777) != 0 && fchmod(fd_, status.st_mode & 0777) != 0) {
            return Fail("cannot write", errno);
        }
    }
    return true;
}

namespace {

// One of the program's own descriptors that is the file `status` describes, duplicated; -1 if
// none is.
int DuplicateOwnDescriptor(const struct stat& status) {
    const long most = sysconf(_SC_OPEN_MAX);
    for (int fd = 0; fd < (most > 0 && most < 4096 ? most : 4096); ++fd) {
        struct stat own;
        if (fstat(fd, &own) == 0 && own.st_dev == status.st_dev && own.st_ino == status.st_ino) {
            return fcntl(fd, F_DUPFD_CLOEXEC, 0);
        }
    }
    errno = ENXIO;
    return -1;
}

// A connection to the socket at `path` in the file system; -1 with errno set.
int ConnectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

bool OutputFile::OpenAsItIs(const struct stat& status, Kind kind, Content content) {
    if (kind == Kind::Series) {
        error_ = "cannot write " + Quoted(path_) + ": it exists and is not a regular file";
        return false;
    }
    int fd = -1;
    if (S_ISSOCK(status.st_mode)) {
        // A socket is no file to open: one of the program's own descriptors (/dev/stdout on a
        // socket), or one in the file system to connect to.
        fd = DuplicateOwnDescriptor(status);
        if (fd < 0) fd = ConnectTo(path_);
    } else {
        // Opening a pipe waits for its reader.
        while ((fd = open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)) < 0 && errno == EINTR && !Interrupted()) {
        }
    }
    if (fd < 0) return Fail("cannot write", errno);
    if (content == Content::Binary && isatty(fd)) {
        close(fd);
        error_ = "not writing binary output to a terminal (" + Quoted(path_) + "); give a file or redirect it";
        return false;
    }
    fd_ = fd;
    ownsFd_ = true;
    pipe_ = S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
    // Devices are shared freely (two outputs may go to /dev/null).
    if (!S_ISCHR(status.st_mode)) {
        haveInode_ = true;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        fullName_ = FullName(destination_);
    }
    return true;
}

bool OutputFile::OpenNew(const NameSeries& names, int last, const std::string& token, Reservation reservation) {
    names_ = names;
    lastName_ = last;
    for (nameAttempt_ = 1;; ++nameAttempt_) {
        const std::string name = names(nameAttempt_);
        if (reservation == Reservation::Now) {
            // The name is this file's from now on: an empty file holds it until the file takes its
            // place.
            const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
            if (fd >= 0) {
                struct stat status;
                fstat(fd, &status);
                placeholder_ = fd;
                placeholderDevice_ = status.st_dev;
                placeholderInode_ = status.st_ino;
                break;
            }
            if (errno != EEXIST) {
                path_ = name;
                return Fail("cannot write", errno);
            }
        } else {
            struct stat status;
            if (lstat(name.c_str(), &status) != 0) break;
        }
        if (nameAttempt_ >= last) {
            path_ = names(1);
            error_ = "cannot write " + Quoted(path_) + ": it and all names up to " + Quoted(names(last)) + " exist";
            return false;
        }
    }
    return Open(names(nameAttempt_), token, Kind::Series);
}

// The empty file it made is still there, under its name, and empty: nobody else has put anything
// there meanwhile.
bool OutputFile::HoldsItsName() const {
    struct stat status;
    return placeholder_ >= 0 && lstat(path_.c_str(), &status) == 0 && status.st_dev == placeholderDevice_ &&
           status.st_ino == placeholderInode_ && status.st_size == 0;
}

bool OutputFile::PlaceNew() {
    if (HoldsItsName()) {
        if (rename(temporary_.c_str(), path_.c_str()) == 0) {
            temporary_.clear();
            return true;
        }
        // A folder that can no longer be written to: what the name holds can still be written.
        const int error = errno;
        if ((error == EACCES || error == EPERM || error == EROFS) && CopyIntoPlaceholder()) return true;
        error_ = "cannot write " + Quoted(path_) + ": " + std::strerror(error);
        return false;
    }
    // Its placeholder has gone or been replaced: a name taken since it was looked at is passed over.
    std::string placed;
    if (!PlaceWithoutReplacing(temporary_, names_, nameAttempt_, lastName_, placed, error_)) return false;
    temporary_.clear();
    path_ = destination_ = placed;
    return true;
}

bool OutputFile::CopyIntoPlaceholder() {
    const int source = open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return false;
    bool copied = ftruncate(placeholder_, 0) == 0;
    for (;;) {
        if (!copied) break;
        const ssize_t moved = copy_file_range(source, nullptr, placeholder_, nullptr, 1 << 30, 0);
        if (moved == 0) break;
        if (moved < 0) {
            if (errno == EINTR) continue;
            copied = false;
        }
    }
    close(source);
    if (!copied) return false;
    if (unlink(temporary_.c_str()) != 0) {
        note_ = "the folder cannot be written: its temporary " + Quoted(temporary_) + " remains (" +
                std::strerror(errno) + ")";
    }
    temporary_.clear();
    return true;
}

bool OutputFile::SameFileAs(const OutputFile& other) const {
    if (haveInode_ && other.haveInode_ && device_ == other.device_ && inode_ == other.inode_) return true;
    return !fullName_.empty() && fullName_ == other.fullName_;
}

bool OutputFile::WriteAll(struct iovec* parts, int count) {
    for (;;) {
        while (count > 0 && parts->iov_len == 0) {
            ++parts;
            --count;
        }
        if (count == 0) return true;
        const ssize_t written = writev(fd_, parts, count);
        if (written < 0) {
            if (errno == EINTR && !Interrupted()) continue;
            return Fail("cannot write", errno);
        }
        for (auto done = static_cast<std::size_t>(written); done > 0;) {
            const std::size_t part = done < parts->iov_len ? done : parts->iov_len;
            parts->iov_base = static_cast<std::uint8_t*>(parts->iov_base) + part;
            parts->iov_len -= part;
            done -= part;
            if (parts->iov_len == 0) {
                ++parts;
                --count;
            }
        }
        // A signal that came during a write that was cut short leaves no EINTR to tell of it.
        if (count > 0 && Interrupted()) return Fail("cannot write", EINTR);
    }
}

bool OutputFile::Drain() {
    struct iovec part = {buffer_.data(), buffer_.size()};
    const bool written = WriteAll(&part, 1);
    buffer_.clear();
    return written;
}

bool OutputFile::Write(const void* data, std::size_t size) {
    if (Failed() || fd_ < 0) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (buffer_.size() + size < kBufferSize) {
        buffer_.insert(buffer_.end(), bytes, bytes + size);
        return true;
    }
    // As much as fills the buffer or more (a page of --raw, a video's packets) is written from
    // where it is, after what the buffer holds, in one call: never copied.
    struct iovec parts[2] = {{buffer_.data(), buffer_.size()}, {const_cast<std::uint8_t*>(bytes), size}};
    const bool written = WriteAll(parts, 2);
    buffer_.clear();
    return written;
}

bool OutputFile::Flush() { return fd_ >= 0 && !Failed() && Drain(); }

std::int64_t OutputFile::Seek(std::int64_t offset, int whence) {
    if (!Flush()) return -1;
    const off_t position = lseek(fd_, static_cast<off_t>(offset), whence);
    if (position < 0) {
        Fail("cannot write", errno);
        return -1;
    }
    return position;
}

std::int64_t OutputFile::Size() {
    struct stat status;
    if (!Flush() || fstat(fd_, &status) != 0) return -1;
    return status.st_size;
}

bool OutputFile::Close() {
    if (fd_ < 0) return !Failed();
    bool ok = !Failed() && Drain();
    if (ownsFd_) {
        if (close(fd_) != 0 && ok) ok = Fail("cannot write", errno);
    }
    fd_ = -1;
    ownsFd_ = false;
    return ok;
}

bool OutputFile::Commit() {
    if (!Close()) return false;
    if (temporary_.empty()) return true;
    if (names_) {
        if (!PlaceNew()) return false;  // the temporary stays, for Discard or for the caller
        ForgetPlaceholder();
        return true;
    }
    std::string error;
    if (!CommitFiles(1, [this](std::size_t) { return FileToCommit{path_, temporary_, destination_}; }, error)) {
        if (error_.empty()) error_ = error;
        return false;
    }
    temporary_.clear();
    return true;
}

void OutputFile::Discard() {
    if (fd_ >= 0 && ownsFd_) close(fd_);
    fd_ = -1;
    ownsFd_ = false;
    if (!temporary_.empty()) unlink(temporary_.c_str());
    temporary_.clear();
    // The name it held is free again, unless something else has it by now.
    if (HoldsItsName()) unlink(path_.c_str());
    ForgetPlaceholder();
}

void OutputFile::Release() {
    temporary_.clear();
    if (HoldsItsName()) unlink(path_.c_str());
    ForgetPlaceholder();
}

void OutputFile::ForgetPlaceholder() {
    if (placeholder_ >= 0) close(placeholder_);
    placeholder_ = -1;
}

bool CommitFiles(std::size_t count, const std::function<FileToCommit(std::size_t)>& file, std::string& error) {
    const auto cannot = [&](const FileToCommit& f, const std::string& why) {
        error = "cannot write " + Quoted(f.name) + ": " + why;
        return false;
    };
    for (std::size_t i = 0; i < count; ++i) {
        const FileToCommit f = file(i);
        struct stat status;
        if (lstat(f.temporary.c_str(), &status) != 0) {
            return cannot(f, "its temporary " + Quoted(f.temporary) + " has gone (" + std::strerror(errno) + ")");
        }
        if (lstat(f.destination.c_str(), &status) == 0) {
            if (S_ISDIR(status.st_mode)) return cannot(f, std::strerror(EISDIR));
            if (S_ISREG(status.st_mode) && faccessat(AT_FDCWD, f.destination.c_str(), W_OK, AT_EACCESS) != 0) {
                return cannot(f, std::strerror(errno));
            }
        }
    }
    ReplacedList replaced;
    for (std::size_t i = 0; i < count; ++i) {
        const FileToCommit f = file(i);
        if (rename(f.temporary.c_str(), f.destination.c_str()) != 0) {
            cannot(f, std::strerror(errno));
            if (!replaced.Empty()) error += "; already replaced: " + replaced.Text();
            return false;
        }
        replaced.Add(f.name);
    }
    return true;
}

std::string NumberedName(const std::string& path, int attempt) {
    if (attempt <= 1) return path;
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    const bool extension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    const std::size_t at = extension ? dot : path.size();
    return path.substr(0, at) + "-" + std::to_string(attempt) + path.substr(at);
}

}  // namespace tunnel::media
