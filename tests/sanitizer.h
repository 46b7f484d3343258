// TUNNEL_UNDER_ASAN is defined in the builds with AddressSanitizer, which reserves more address
// space than any limit a test could set and still have a program run under.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TUNNEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TUNNEL_UNDER_ASAN 1
#endif
#endif
