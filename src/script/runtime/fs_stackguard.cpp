#include "script/runtime/fs_stackguard.h"

#include <pthread.h>

#include <algorithm>
#include <cstddef>

namespace pt {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLargeFrames = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLargeFrames = true;
#else
constexpr bool kLargeFrames = false;
#endif
#else
constexpr bool kLargeFrames = false;
#endif

uintptr_t ComputeFloor() noexcept {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    void* low = nullptr;
    size_t size = 0;
    const bool ok = pthread_attr_getstack(&attr, &low, &size) == 0;
    pthread_attr_destroy(&attr);
    if (!ok || !low || size == 0) return 0;
    // A quarter of the stack, at least 256 KiB (half of a smaller one), stays free: the
    // deepest statement and expression nesting the compiler accepts fits in it with room to
    // unwind. Frames of an AddressSanitizer build are ten and more times larger: half.
    const size_t reserve =
        kLargeFrames ? size / 2 : std::max(size / 4, std::min(size_t{256} << 10, size / 2));
    return reinterpret_cast<uintptr_t>(low) + reserve;
}

} // namespace

uintptr_t ScriptStackFloor() noexcept {
    thread_local const uintptr_t floor = ComputeFloor();
    return floor;
}

} // namespace pt
