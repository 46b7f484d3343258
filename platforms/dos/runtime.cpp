// The C runtime functions that g++ calls on its own, for structure copies and clears, even in
// freestanding code. Within the program's segment ES equals DS, so plain string instructions do.
#include <cstddef>

extern "C" {

void* memcpy(void* destination, const void* source, std::size_t count) {
    void* const result = destination;
    __asm__ volatile("rep movsb" : "+D"(destination), "+S"(source), "+c"(count) : : "memory");
    return result;
}

void* memmove(void* destination, const void* source, std::size_t count) {
    void* const result = destination;
    if (destination <= source || count == 0) return memcpy(destination, source, count);
    // Overlapping with the destination above: copy from the last byte down.
    destination = static_cast<char*>(destination) + count - 1;
    source = static_cast<const char*>(source) + count - 1;
    __asm__ volatile("std\n\t"
                     "rep movsb\n\t"
                     "cld"
                     : "+D"(destination), "+S"(source), "+c"(count)
                     :
                     : "memory");
    return result;
}

void* memset(void* destination, int value, std::size_t count) {
    void* const result = destination;
    __asm__ volatile("rep stosb" : "+D"(destination), "+c"(count) : "a"(value) : "memory");
    return result;
}

int memcmp(const void* a, const void* b, std::size_t count) {
    const auto* left = static_cast<const unsigned char*>(a);
    const auto* right = static_cast<const unsigned char*>(b);
    for (; count > 0; --count, ++left, ++right) {
        if (*left != *right) return *left < *right ? -1 : 1;
    }
    return 0;
}

}  // extern "C"
