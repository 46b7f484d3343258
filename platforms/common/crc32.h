// CRC-32 with zlib's polynomial, for the builds that have no zlib to hand and for checks where speed
// does not count: the browser page's test hook, the DOS checks, the Windows programs' CRC hook, the
// DOS instruction counts (bench/dos_count) and plain_ratio's check that two frames agree.
// tunnelcap's --crc takes ISA-L's faster one, the tests zlib's: the same CRC.
#pragma once

#include <cstdint>

namespace tunnel {

struct Crc32Table {
    std::uint32_t entries[256];
};

constexpr Crc32Table MakeCrc32Table() {
    Crc32Table table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
        table.entries[n] = c;
    }
    return table;
}

inline constexpr Crc32Table kCrc32Table = MakeCrc32Table();

// Continues `crc` (0 to begin with) over `count` bytes, as zlib's crc32(crc, bytes, count) does.
constexpr std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* bytes, std::uint32_t count) {
    crc = ~crc;
    for (std::uint32_t i = 0; i < count; ++i) crc = kCrc32Table.entries[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

}  // namespace tunnel
