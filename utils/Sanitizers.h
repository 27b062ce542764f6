// Whether this build runs under AddressSanitizer (g++ and clang say so in
// different ways), and the leak checker's interface when it does: pools step
// aside so that the sanitizer sees every block, and memory taken from the
// system directly is shown to the leak checker as holding pointers.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VORLA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLA_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef VORLA_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// The leak checker searches the heap, stacks and globals for pointers, not
// pages mapped by hand: `bytes` from `memory` on are searched too, in place
// of the `previous` bytes registered before (0: none).
inline void showRootToLeakChecker(const void *memory, size_t previous, size_t bytes) {
#ifdef VORLA_ADDRESS_SANITIZER
    if (previous != 0) __lsan_unregister_root_region(memory, previous);
    if (bytes != 0) __lsan_register_root_region(memory, bytes);
#else
    (void)memory;
    (void)previous;
    (void)bytes;
#endif
}
