#include "hook_file.h"

namespace tunnel::desktop {

HookFile::~HookFile() { Open(nullptr); }

void HookFile::Open(std::FILE* file) {
    if (file_) std::fclose(file_);
    file_ = file;
}

void HookFile::Write(std::string_view line) {
    if (!file_) return;
    std::string bytes(line);
    bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), file_);
    std::fflush(file_);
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

std::string Hex8(std::uint32_t value) {
    std::string digits(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) digits[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
    return digits;
}

}  // namespace tunnel::desktop
