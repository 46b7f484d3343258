// Output files that appear under their names only when they are complete.
//
// A file is written to a temporary file beside its destination (same directory, so that the final
// rename cannot cross file systems) and renamed into place by Commit. The destination is the name
// with any symbolic link followed, so a link keeps pointing at the new file. A file that is replaced
// keeps its mode (and, where the user may set them, owner and group); one the user may not write is
// refused, as cp refuses it. Standard output ("-") and what is no regular file (/dev/null, a named
// pipe, a socket, /dev/stdout and /proc/self/fd/N through their links) are written as they are;
// binary output to a terminal is refused however the terminal is named. A new file (OpenNew) never
// replaces another: it takes the first of a series of names that nothing has.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tunnel::media {

// Asked when a write is held up by a signal: whether the program is being interrupted, so that the
// write gives up (failing with "interrupted") instead of going on.
using InterruptedQuery = bool (*)();

// The names a new file may take, in order of preference: names(1), names(2) ...
using NameSeries = std::function<std::string(int attempt)>;

class OutputFile {
public:
    // interrupted: nullptr for a file whose writes always go on after a signal.
    explicit OutputFile(InterruptedQuery interrupted = nullptr) : interrupted_(interrupted) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discards what was not committed

    enum class Kind {
        Single,  // may also be "-" or an existing device or pipe, written as it is
        Series,  // one of many files of an output: always a regular file
    };
    enum class Content { Binary, Text };

    // Opens path for writing, through a temporary named TemporaryName(destination, token), the
    // token one of RunToken's (process/temporary_name.h). False,
    // with Error() set, when it cannot be written there.
    bool Open(const std::string& path, const std::string& token, Kind kind = Kind::Single,
              Content content = Content::Binary);
    // Opens a new regular file under the first of names(1) .. names(last) that nothing has (Path()
    // says which). Commit then gives it that name, or the next free one should that have been
    // taken meanwhile, never replacing a file; Path() is the name it got. Reserved now, the name
    // is held from the start by an empty file of that name, which the file replaces when it is
    // committed (or which Discard removes), so that it is the name the file gets; should the
    // folder no longer be writable then, the file is copied into it. False, with Error() set,
    // when all of the names are taken or the file cannot be written there.
    enum class Reservation { AtCommit, Now };
    bool OpenNew(const NameSeries& names, int last, const std::string& token,
                 Reservation reservation = Reservation::AtCommit);

    // Writes; false once any write has failed (Error() tells why). Small ones are gathered in a
    // buffer; one that would fill it goes out at once with what the buffer holds, straight from
    // `data`.
    bool Write(const void* data, std::size_t size);
    // Writes what is buffered.
    bool Flush();
    // Writes what is buffered and closes the file: false when that fails.
    bool Close();
    // Checks that the closed temporary can replace what is at the destination, and renames it there
    // (a new file: gives it its name without replacing one). Should a new file fail to get its
    // name, its temporary stays (Temporary()) for the caller to keep or Discard.
    bool Commit();
    // Closes the file if it is open and removes the temporary.
    void Discard();
    // Forgets the closed temporary, leaving it for the caller to rename, keep or remove; a name
    // the file held is given up.
    void Release();

    // Whether the file can be read back and moved about in (a regular file), for writers that go
    // back to fill in a header.
    bool Seekable() const { return seekable_; }
    // Moves the write position as lseek does, after writing what is buffered; the new position, or
    // -1 with Error() set.
    std::int64_t Seek(std::int64_t offset, int whence);
    // The size written so far, or -1.
    std::int64_t Size();

    // Whether the two name the same file: the same existing file, or the same name once links and
    // "." and ".." are followed. Devices are shared freely (two outputs may go to /dev/null).
    bool SameFileAs(const OutputFile& other) const;

    // Whether the program is being interrupted, as the query given at construction says.
    bool Interrupted() const { return interrupted_ && interrupted_(); }

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // What there is to say of a commit that worked, or "": a temporary that could not be removed.
    const std::string& Note() const { return note_; }
    // The reader of standard output, or of the pipe or socket written to, has gone away.
    bool ReaderGone() const { return (standardOutput_ || pipe_) && errorNumber_ == EPIPE; }
    // The name as it was given (a new file: the one it has, or is to have).
    const std::string& Path() const { return path_; }
    // Where it lands: the name with links followed.
    const std::string& Destination() const { return destination_; }
    const std::string& Temporary() const { return temporary_; }

private:
    bool Fail(const char* what, int error);
    // Writes the parts whole, as few calls as the system takes them in (a signal between two
    // does not stop it unless the program is being interrupted); false, with Error() set, when
    // that fails.
    bool WriteAll(struct iovec* parts, int count);
    bool Drain();
    // Opens what the name leads to where it is: a pipe, a socket, a device.
    bool OpenAsItIs(const struct stat& status, Kind kind, Content content);
    // A new file: whether its placeholder still holds its name; giving it that name (or the next
    // free one); copying it into the placeholder; closing the placeholder.
    bool HoldsItsName() const;
    bool PlaceNew();
    bool CopyIntoPlaceholder();
    void ForgetPlaceholder();

    InterruptedQuery interrupted_;
    std::string path_;
    std::string destination_;
    std::string temporary_;  // empty when the file is written where it is
    // A new file: the names it may take, the last of them, and the one it is to have.
    NameSeries names_;
    int lastName_ = 0;
    int nameAttempt_ = 0;
    int placeholder_ = -1;  // the empty file that holds a reserved name, open
    dev_t placeholderDevice_ = 0;
    ino_t placeholderInode_ = 0;
    std::string note_;
    int fd_ = -1;
    bool ownsFd_ = false;
    bool standardOutput_ = false;
    bool pipe_ = false;  // a pipe or socket, by its name
    bool seekable_ = false;
    // What names the file, for SameFileAs: the existing file's device and inode, and the full name.
    bool haveInode_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string fullName_;
    std::vector<std::uint8_t> buffer_;
    std::string error_;
    int errorNumber_ = 0;
};

// The name with any symbolic link at its end followed to the file it names (which need not exist).
// False, with errno set, for a loop of links.
bool FollowLinks(const std::string& path, std::string& destination);

// The temporary beside a destination, in the same directory, by the rule of
// process/temporary_name.h (".NAME.TOKEN", within the folder's file system's limit on a name).
// The token is one of RunToken's (process/temporary_name.h), which names the program writing.
std::string TemporaryName(const std::string& destination, const std::string& token);

// Removes the temporary of the file that path names, if there is one; for outputs of many files
// whose temporaries were made with the same token.
void RemoveTemporary(const std::string& path, const std::string& token);

// A finished temporary and where it goes.
struct FileToCommit {
    std::string name;  // as the user gave it, for messages
    std::string temporary;
    std::string destination;
};

// Renames `count` finished temporaries into place, in order. Every destination is checked first (not
// a folder, writable by the user, its temporary still there), so that a run either replaces all of
// them or none; should a rename still fail after that, `error` says which files were already
// replaced.
bool CommitFiles(std::size_t count, const std::function<FileToCommit(std::size_t)>& file, std::string& error);

// The name a file gets in place of `path` on attempt n: attempt 1 is path itself, attempt n > 1 has
// "-n" before the extension ("a.mkv", "a-2.mkv", "a-3.mkv"...).
std::string NumberedName(const std::string& path, int attempt);

}  // namespace tunnel::media
