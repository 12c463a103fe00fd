#pragma once

#include <cstddef>
#include <malloc.h>

// The bytes the program holds on its heap right now, from the allocator in use: glibc's, or a
// sanitizer's (whose allocator replaces glibc's and keeps its own count).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PELLORIN_SANITIZER_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PELLORIN_SANITIZER_ALLOCATOR 1
#endif
#endif

#ifdef PELLORIN_SANITIZER_ALLOCATOR
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace pellorin::test {

inline std::size_t HeapInUse()
{
#ifdef PELLORIN_SANITIZER_ALLOCATOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2(); // summed over every thread's arena
    return info.uordblks + info.hblkhd;
#endif
}

} // namespace pellorin::test
