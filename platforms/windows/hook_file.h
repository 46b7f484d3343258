// The test and measuring hooks' files: lines of "name=value" fields, each line written whole as it
// is made (another process reads the file while the program runs). Written with the system's own
// calls and formatted here, which keeps the C library's printf out of the programs.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tunnel::windows {

struct HookFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
};

// Creates (or empties) the file at path; an empty path, or one that cannot be written, is no file.
void OpenHookFile(HookFile& file, const std::wstring& path);
bool IsOpen(const HookFile& file);
void CloseHookFile(HookFile& file);

// A line being made: fields separated by spaces.
struct HookLine {
    std::string text;

    HookLine& Field(std::string_view name, std::string_view value);
    HookLine& Field(std::string_view name, long long value);
    // A value of `units` per unit with `decimals` decimals, truncated: Fixed("t", ns, 1e9, 6)
    // is the time in seconds to the microsecond.
    HookLine& Fixed(std::string_view name, long long value, long long units, int decimals);
};

void WriteLine(HookFile& file, const HookLine& line);

// The 8 lowercase hex digits of a CRC.
std::string Hex8(unsigned long value);

}  // namespace tunnel::windows
