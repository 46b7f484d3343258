// Output files that appear under their names only when they are complete.
//
// A file is written to a temporary file beside it (same directory, so that the final rename cannot
// cross file systems) and renamed into place by Commit. Standard output ("-") and existing files
// that are not regular files (/dev/null, a named pipe) are written as they are.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tunnel::capture {

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // discards what was not committed

    enum class Kind {
        Single,  // may also be "-" or an existing device or pipe, written as it is
        Series,  // one of many files of an output: always a new regular file
    };

    // Opens path for writing, through a temporary named TemporaryName(path, token). False, with
    // Error() set, when it cannot be written there.
    bool Open(const std::string& path, const std::string& token, Kind kind = Kind::Single);

    // Buffered writes; false once any write has failed (Error() tells why).
    bool Write(const void* data, std::size_t size);
    // Writes what is buffered.
    bool Flush();
    // Writes what is buffered and closes the file: false when that fails.
    bool Close();
    // Renames the closed temporary into place.
    bool Commit();
    // Closes the file if it is open and removes the temporary.
    void Discard();
    // Forgets the closed temporary, leaving it for the caller to rename or remove.
    void Release() { temporary_.clear(); }

    bool Failed() const { return !error_.empty(); }
    const std::string& Error() const { return error_; }
    // The reader of standard output has gone away.
    bool ReaderGone() const { return standardOutput_ && errorNumber_ == EPIPE; }
    const std::string& Path() const { return path_; }

private:
    bool Fail(const char* what, int error);
    bool Drain();

    std::string path_;
    std::string temporary_;  // empty when the file is written where it is
    int fd_ = -1;
    bool ownsFd_ = false;
    bool standardOutput_ = false;
    std::vector<std::uint8_t> buffer_;
    std::string error_;
    int errorNumber_ = 0;
};

// The temporary beside path: ".NAME.tunnelcap-TOKEN" in the same directory.
std::string TemporaryName(const std::string& path, const std::string& token);

// A token that no other run uses at the same time: the process id and some randomness.
std::string RunToken();

// Removes the temporary beside path, if there is one; for outputs of many files whose temporaries
// were made with the same token.
void RemoveTemporary(const std::string& path, const std::string& token);

}  // namespace tunnel::capture
