// Counting heap allocations in the test binary, and making one of them fail: malloc, calloc
// and realloc (and, under AddressSanitizer, operator new) are interposed
// (tests/support/alloc_counter_test.cpp) and count while counting is on.
//
// Counting: AllocationsOf(f). The sanitizers' allocators count differently, so tests that
// assert counts skip themselves there (PT_UNDER_SANITIZER).
// Failing: FailingAllocation(n, f) makes the n-th allocation made by f fail (malloc returns
// null, operator new throws std::bad_alloc); it works in the plain and the AddressSanitizer
// builds (PT_ALLOC_FAILURE_WORKS), so that out-of-memory tests run under the sanitizer.
#pragma once

#include <atomic>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define PT_UNDER_SANITIZER 1
#endif
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PT_NO_ALLOC_INTERPOSER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PT_UNDER_SANITIZER 1
#endif
#if defined(__SANITIZE_THREAD__)
#define PT_NO_ALLOC_INTERPOSER 1
#endif
#if !defined(PT_NO_ALLOC_INTERPOSER)
#define PT_ALLOC_FAILURE_WORKS 1
#endif

namespace pt::test {

extern std::atomic<bool> gCounting;
extern std::atomic<long> gAllocations;
// The counted allocation (1-based) that fails; 0: none fails.
extern std::atomic<long> gFailAt;

// Allocations made by `f`.
template <typename F> long AllocationsOf(F f) {
    gAllocations = 0;
    gCounting = true;
    f();
    gCounting = false;
    return gAllocations.load();
}

// Runs `f` with its n-th allocation failing; answers what `f` answers.
template <typename F> auto FailingAllocation(long n, F f) {
    struct Off {
        ~Off() {
            gCounting = false;
            gFailAt = 0;
        }
    } off;
    gAllocations = 0;
    gFailAt = n;
    gCounting = true;
    return f();
}

} // namespace pt::test
