#include "temporary_name.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace tunnel {

namespace {

std::uint64_t NameHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

}  // namespace

std::string RunToken(std::string_view writer) {
    std::random_device random;
    char run[32];
    std::snprintf(run, sizeof run, "-%ld-%08x", static_cast<long>(getpid()), static_cast<unsigned>(random()));
    return std::string(writer) + run;
}

std::string TemporaryName(std::string_view name, std::string_view token, std::size_t limit) {
    const std::string suffix = "." + std::string(token);
    if (1 + name.size() + suffix.size() <= limit) return "." + std::string(name) + suffix;

    char mark[24];
    std::snprintf(mark, sizeof mark, "~%016llx", static_cast<unsigned long long>(NameHash(name)));
    const std::size_t used = 1 + std::strlen(mark) + suffix.size();
    std::size_t keep = limit > used ? limit - used : 0;
    // Not in the middle of a UTF-8 character.
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    return "." + std::string(name.substr(0, keep)) + mark + suffix;
}

}  // namespace tunnel
