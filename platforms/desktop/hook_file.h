// The test and measuring hooks' files (test_hooks.h): lines of "name=value" fields, each line
// written whole as it is made, since another process reads the file while the program runs.
// Formatted here, without printf, which stays out of the Windows programs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace tunnel::desktop {

// A file the back end opened for writing (null: none), closed with the hook.
class HookFile {
public:
    HookFile() = default;
    HookFile(const HookFile&) = delete;
    HookFile& operator=(const HookFile&) = delete;
    ~HookFile();

    // From now on, into `file` (null: nowhere).
    void Open(std::FILE* file);
    bool On() const { return file_ != nullptr; }
    // One line, "\n" added; nothing when the file is not open.
    void Write(std::string_view line);

private:
    std::FILE* file_ = nullptr;
};

// A line being made: fields separated by spaces.
struct HookLine {
    std::string text;

    HookLine& Field(std::string_view name, std::string_view value);
    HookLine& Field(std::string_view name, long long value);
    // A value of `units` per unit with `decimals` decimals, truncated: Fixed("t", ns, 1e9, 6)
    // is the time in seconds to the microsecond.
    HookLine& Fixed(std::string_view name, long long value, long long units, int decimals);
};

// The 8 lowercase hex digits of a CRC.
std::string Hex8(std::uint32_t value);

}  // namespace tunnel::desktop
