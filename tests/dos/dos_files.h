// Text files for the DOS test programs (dos_check.cpp, page_check.cpp), through DOS: lines made in a
// small buffer and written at their end.
#pragma once

#include <cstdint>

#include "pc.h"

namespace tunnel::dos_files {

// Text output into a small buffer, written to a file at the end of a line.
struct Line {
    char text[96];
    std::uint16_t length = 0;

    Line& Put(const char* s) {
        while (*s != '\0' && length < sizeof text) text[length++] = *s++;
        return *this;
    }
    Line& Decimal(std::uint32_t value) {
        char digits[10];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && length < sizeof text) text[length++] = digits[--count];
        return *this;
    }
    Line& Hex(std::uint32_t value) {
        for (int shift = 28; shift >= 0 && length < sizeof text; shift -= 4) {
            text[length++] = "0123456789abcdef"[(value >> shift) & 15];
        }
        return *this;
    }
};

inline std::uint16_t Create(const char* name) {
    const dos::DosResult result =
        dos::Dos(0x3c00, 0, 0, static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name)));
    return result.carry ? 0 : result.ax;
}

inline void Close(std::uint16_t handle) {
    if (handle != 0) dos::Dos(0x3e00, handle);
}

inline void WriteLine(std::uint16_t handle, Line& line) {
    line.Put("\n");
    if (handle != 0) dos::DosWrite(handle, line.text, line.length);
}

}  // namespace tunnel::dos_files
