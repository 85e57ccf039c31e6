#pragma once
// Whether these tests (and the daemon beside them) run under
// AddressSanitizer, which reserves terabytes of address space for its
// shadow, raises a process's peak memory with it and its quarantine, and
// makes hashing and process start-up and shutdown several times slower.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
constexpr bool kUnderAddressSanitizer = __has_feature(address_sanitizer);
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// A time bound for this build: five times a plain build's under
// AddressSanitizer, where a loaded machine has made a 2 s bound 2.1 s.
constexpr int time_bound_msec(int plain)
{
    return kUnderAddressSanitizer ? plain * 5 : plain;
}
