// The allocation interposer behind support/AllocCounter.h (one per test binary). In the plain
// build it forwards to the C library's own entry points; under AddressSanitizer to the
// sanitizer's (the next definition after this program's), and it also defines operator new and
// delete over malloc and free, which the sanitizer would otherwise serve without malloc.
#include "support/AllocCounter.h"

#include <cstddef>
#include <new>

namespace pt::test {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
std::atomic<long> gFailAt{0};
} // namespace pt::test

#ifdef PT_ALLOC_FAILURE_WORKS
// The interposer runs before the sanitizer's runtime has started (its own start-up allocates
// through it): none of it may be instrumented.
#if defined(PT_UNDER_SANITIZER)
#define PT_RAW __attribute__((no_sanitize_address, no_sanitize_undefined))
#else
#define PT_RAW
#endif

namespace {

// Counts one allocation; false when it is the one to fail.
PT_RAW inline bool Allowed() {
    // Builtins on the atomics' values: std::atomic's members are functions of their own,
    // instrumented in the Debug build.
    if (!__atomic_load_n(reinterpret_cast<bool*>(&pt::test::gCounting), __ATOMIC_RELAXED))
        return true;
    const long n =
        __atomic_add_fetch(reinterpret_cast<long*>(&pt::test::gAllocations), 1, __ATOMIC_RELAXED);
    return n != __atomic_load_n(reinterpret_cast<long*>(&pt::test::gFailAt), __ATOMIC_RELAXED);
}

} // namespace

#ifdef PT_UNDER_SANITIZER
#include <dlfcn.h>

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);

// dlsym may allocate while the next functions are looked up: those early requests are served
// from a small static arena that is never freed.
alignas(16) char g_arena[8192];
size_t g_arenaUsed = 0;
PT_RAW bool InArena(const void* p) {
    return p >= g_arena && p < g_arena + sizeof g_arena;
}
PT_RAW void* FromArena(size_t n) {
    n = (n + 15) & ~size_t{15};
    if (g_arenaUsed + n > sizeof g_arena) return nullptr;
    void* p = g_arena + g_arenaUsed;
    g_arenaUsed += n;
    return p;
}

struct Next {
    MallocFn malloc;
    CallocFn calloc;
    ReallocFn realloc;
    FreeFn free;
    bool resolving;
};
Next next; // zero before any code runs: no guard, no constructor
PT_RAW Next& N() {
    if (!next.free && !next.resolving) {
        next.resolving = true;
        next.malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
        next.calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
        next.realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
        next.free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
        next.resolving = false;
    }
    return next;
}

} // namespace

extern "C" {
// What the dynamic loader keeps for the life of the process reaches the leak checker through
// this interposer, where the sanitizer no longer recognises it as the loader's.
__attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    // (the C library's locale path, kept for the process, likewise)
    return "leak:dl_open_worker\nleak:_dl_map_object\nleak:_dl_new_object\nleak:__argz_add_sep\n";
}

PT_RAW void* malloc(size_t n) {
    Next& x = N();
    if (!x.malloc) return FromArena(n);
    return Allowed() ? x.malloc(n) : nullptr;
}
PT_RAW void* calloc(size_t n, size_t size) {
    Next& x = N();
    if (!x.calloc) {
        void* p = FromArena(n * size);
        if (p) __builtin_memset(p, 0, n * size);
        return p;
    }
    return Allowed() ? x.calloc(n, size) : nullptr;
}
PT_RAW void* realloc(void* p, size_t n) {
    if (InArena(p)) { // grown out of the arena: the old block stays there
        void* q = malloc(n);
        if (q) __builtin_memcpy(q, p, n);
        return q;
    }
    return Allowed() ? N().realloc(p, n) : nullptr;
}
PT_RAW void free(void* p) {
    if (!p || InArena(p)) return;
    N().free(p);
}
}

void* operator new(size_t n) {
    if (void* p = malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t n) {
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
    return malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    return malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    free(p);
}
void operator delete[](void* p) noexcept {
    free(p);
}
void operator delete(void* p, size_t) noexcept {
    free(p);
}
void operator delete[](void* p, size_t) noexcept {
    free(p);
}

#else // the plain build: the C library's own functions

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);

void* malloc(size_t n) {
    return Allowed() ? __libc_malloc(n) : nullptr;
}
void* calloc(size_t n, size_t size) {
    return Allowed() ? __libc_calloc(n, size) : nullptr;
}
void* realloc(void* p, size_t n) {
    return Allowed() ? __libc_realloc(p, n) : nullptr;
}
void free(void* p) {
    __libc_free(p);
}
}
#endif
#endif
