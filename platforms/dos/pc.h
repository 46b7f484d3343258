// The PC as real-mode code sees it: I/O ports, memory in other segments, and the BIOS and DOS
// services. Shared by the DOS platform layer and its test build.
//
// The code is 16-bit real-mode code compiled by g++ -m16: 32-bit operations with 16-bit
// addressing, all in one 64 KB segment (CS = DS = ES = SS, the program's own). Anything outside
// it is reached through FS, which the compiler never uses; ES stays equal to DS outside these
// helpers, as the compiler's own string instructions expect. With -m16 a push or pop of a
// segment register assembles as a 32-bit operation; nothing here pushes one.
#pragma once

#include <cstdint>

namespace tunnel::dos {

inline constexpr std::uint16_t kBiosDataSegment = 0x0040;
inline constexpr std::uint16_t kBiosTickOffset = 0x006c;       // timer ticks since midnight, 18.2 a second
inline constexpr std::uint16_t kBiosVideoModeOffset = 0x0049;  // the current video mode

inline std::uint8_t In8(std::uint16_t port) {
    std::uint8_t value;
    __asm__ volatile("inb %w1, %0" : "=a"(value) : "Nd"(port));
    return value;
}

inline void Out8(std::uint16_t port, std::uint8_t value) {
    __asm__ volatile("outb %0, %w1" : : "a"(value), "Nd"(port));
}

inline std::uint8_t ReadFar8(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    __asm__ volatile("movw %w1, %%fs\n\t"
                     "movb %%fs:(%w2), %0"
                     : "=q"(value)
                     : "r"(segment), "b"(offset)
                     : "memory");
    return value;
}

inline std::uint32_t ReadFar32(std::uint16_t segment, std::uint16_t offset) {
    std::uint32_t value;
    __asm__ volatile("movw %w1, %%fs\n\t"
                     "movl %%fs:(%w2), %0"
                     : "=r"(value)
                     : "r"(segment), "b"(offset)
                     : "memory");
    return value;
}

// count bytes from segment:offset into near memory.
inline void CopyFromFar(std::uint16_t segment, std::uint16_t offset, void* destination, std::uint16_t count) {
    __asm__ volatile("movw %w3, %%fs\n\t"
                     "rep movsb %%fs:(%%si), %%es:(%%di)"
                     : "+S"(offset), "+D"(destination), "+c"(count)
                     : "r"(segment)
                     : "memory");
}

// BIOS video service, set mode (AH = 00h). Some video BIOSes do not keep BP or the high halves of
// the 32-bit registers, so everything is saved around the call.
inline void SetBiosVideoMode(std::uint8_t mode) {
    __asm__ volatile("pushal\n\t"
                     "int $0x10\n\t"
                     "popal"
                     :
                     : "a"(static_cast<std::uint16_t>(mode))
                     : "memory", "cc");
}

// BIOS keyboard service, enhanced functions (every key of a 101-key keyboard): check for a
// keystroke (AH = 11h; ZF clear when one is waiting, which stays in the buffer), read one
// (AH = 10h; waits, removes it) and store one (AH = 05h; false when the buffer is full).
inline bool BiosKeystrokeWaiting() {
    bool empty;
    std::uint16_t ax = 0x1100;
    __asm__ volatile("int $0x16" : "+a"(ax), "=@ccz"(empty));
    return !empty;
}

inline std::uint16_t BiosReadKeystroke() {
    std::uint16_t ax = 0x1000;
    __asm__ volatile("int $0x16" : "+a"(ax) : : "cc");
    return ax;
}

inline bool BiosStoreKeystroke(std::uint16_t scanAndAscii) {
    std::uint16_t ax = 0x0500;
    __asm__ volatile("int $0x16" : "+a"(ax) : "c"(scanAndAscii) : "cc");
    return static_cast<std::uint8_t>(ax) == 0;
}

// DOS services through interrupt 21h; `carry` reports failure.
struct DosResult {
    std::uint16_t ax;
    std::uint16_t bx;
    bool carry;
};

inline DosResult Dos(std::uint16_t ax, std::uint16_t bx = 0, std::uint16_t cx = 0, std::uint16_t dx = 0) {
    DosResult result;
    __asm__ volatile("int $0x21"
                     : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx), "=@ccc"(result.carry)
                     :
                     : "memory");
    result.ax = ax;
    result.bx = bx;
    return result;
}

// The segment of the program's own block, the PSP; in a .COM that is every segment register.
inline std::uint16_t OwnSegment() {
    std::uint16_t segment;
    __asm__("movw %%cs, %0" : "=r"(segment));
    return segment;
}

// Writes count bytes from near memory to a DOS file handle (AH = 40h): false unless all were
// written.
inline bool DosWrite(std::uint16_t handle, const void* data, std::uint16_t count) {
    const DosResult result = Dos(0x4000, handle, count, static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data)));
    return !result.carry && result.ax == count;
}

inline constexpr std::uint16_t kStandardOutput = 1;

}  // namespace tunnel::dos
