#include "hook_file.h"

namespace tunnel::windows {

void OpenHookFile(HookFile& file, const std::wstring& path) {
    if (path.empty()) return;
    // Shared for reading: the tests read it while the program writes.
    file.handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool IsOpen(const HookFile& file) { return file.handle != INVALID_HANDLE_VALUE; }

void CloseHookFile(HookFile& file) {
    if (IsOpen(file)) CloseHandle(file.handle);
    file.handle = INVALID_HANDLE_VALUE;
}

HookLine& HookLine::Field(std::string_view name, std::string_view value) {
    if (!text.empty()) text += ' ';
    text.append(name).append("=").append(value);
    return *this;
}

HookLine& HookLine::Field(std::string_view name, long long value) { return Field(name, std::to_string(value)); }

HookLine& HookLine::Fixed(std::string_view name, long long value, long long units, int decimals) {
    std::string number = value < 0 ? "-" : "";
    const unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                   : static_cast<unsigned long long>(value);
    const unsigned long long unit = static_cast<unsigned long long>(units);
    number += std::to_string(magnitude / unit);
    unsigned long long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    if (decimals > 0) {
        std::string fraction = std::to_string(magnitude % unit * scale / unit);
        number += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
    }
    return Field(name, number);
}

void WriteLine(HookFile& file, const HookLine& line) {
    if (!IsOpen(file)) return;
    const std::string bytes = line.text + "\n";
    DWORD written = 0;
    WriteFile(file.handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

std::string Hex8(unsigned long value) {
    std::string digits(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
    return digits;
}

}  // namespace tunnel::windows
