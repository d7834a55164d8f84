// Small blocks kept per thread for the next objects of the same size: classes whose objects are
// made and freed by the thousand (the XML reader's elements, a compiled program's items,
// statements and expression nodes) take their storage from here instead of the heap.
//
// A block freed on a thread goes to that thread's list for its size (sizes that take the same
// heap block share a list; at most kMaxKeptBlock bytes), while the thread keeps less than
// kKeptBytes in all; otherwise, and for larger sizes, the heap has it. The lists are freed at
// thread exit, and the unloading thread's when the library unloads. Sanitizer builds keep nothing,
// so that a use after free is still caught.
//
// New blocks are carved, in the order they are asked for, from one reserved range of 16 MB
// (the region; then from the heap): the objects of a compile lie together whatever state
// earlier work left the heap in (a fragmented heap scattered them over many pages, and every
// later compile took the same scattered blocks back, about a third slower). Region blocks are
// never given to the heap: a thread keeps all it frees, passes them to the other threads when
// it ends, and the range stays reserved until the process ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define PT_KEEP_NO_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PT_KEEP_NO_BLOCKS 1
#endif

namespace pt {

// Large enough for every node kind a compile makes by the hundred (a compiled expression node
// takes about 780 bytes).
inline constexpr std::size_t kMaxKeptBlock = 1024;
inline constexpr std::size_t kKeptBytes = 4 * 1024 * 1024;

namespace kept {

// A class is a size of the heap's own blocks (16-byte steps with an 8-byte header, 32 bytes at
// least): every size of a class takes as much heap as the largest, so a block kept for one
// fits all, at no more memory than the heap would use anyway.
inline constexpr std::size_t kGrain = 16;
inline constexpr std::size_t kHeader = 8;
inline constexpr std::size_t kClasses = (kMaxKeptBlock + kHeader + kGrain - 1) / kGrain + 1;
inline constexpr std::size_t kRegionBytes = 16 * 1024 * 1024;

struct Block {
    Block* next;
};
struct Lists {
    Block* head[kClasses];
    std::size_t bytes;       // kept in all, of heap blocks
    std::size_t regionBytes; // kept in all, of region blocks
    bool armed;              // the thread's lists are freed when it ends
    // The free part of the thread's chunk of the region.
    char* chunkNext;
    char* chunkEnd;
};
// Plain thread data (KeptBlocks.cpp): no destructor of this library is registered with the
// thread, which may outlive the library. The lists are freed through a thread key instead,
// whose destructor is removed when the library unloads.
extern thread_local constinit Lists t_lists;
// The region's start (KeptBlocks.cpp).
extern std::atomic<std::uintptr_t> g_regionBase;

constexpr std::size_t ClassOf(std::size_t bytes) noexcept {
    const std::size_t c = (bytes + kHeader + kGrain - 1) / kGrain;
    return c < 2 ? 2 : c;
}
// The bytes every block of class c has.
constexpr std::size_t BytesOf(std::size_t c) noexcept {
    return c * kGrain - kHeader;
}
inline bool InRegion(const void* p) noexcept {
    return reinterpret_cast<std::uintptr_t>(p) - g_regionBase.load(std::memory_order_relaxed) <
           kRegionBytes;
}

// TakeBlock when the thread's list of the size has none, and for sizes it does not keep.
void* TakeNewBlock(std::size_t bytes);

} // namespace kept

// Storage for `bytes`; raises std::bad_alloc as operator new does. The common case (a block of
// the thread's list) in line: the objects of a compile are taken by the thousand, each of a
// size known where it is made.
[[gnu::always_inline]] inline void* TakeBlock(std::size_t bytes) {
#ifndef PT_KEEP_NO_BLOCKS
    if (bytes <= kMaxKeptBlock) {
        const std::size_t c = kept::ClassOf(bytes);
        kept::Lists& l = kept::t_lists;
        if (kept::Block* b = l.head[c]) [[likely]] {
            l.head[c] = b->next;
            (kept::InRegion(b) ? l.regionBytes : l.bytes) -= kept::BytesOf(c);
            return b;
        }
    }
#endif
    return kept::TakeNewBlock(bytes);
}
// Gives back storage that TakeBlock gave for the same `bytes`.
void GiveBlock(void* p, std::size_t bytes) noexcept;
// From now on every block goes straight back to the heap (called when the library unloads:
// the hook that frees the lists at thread exit would belong to code no longer loaded).
void StopKeepingBlocks() noexcept;

// An allocator over the kept blocks, for the small vectors that come with objects made by the
// thousand (a statement list's entries, a designator's steps): their first few elements are
// then no trip to the heap either.
template <class T> struct TKeptAllocator {
    using value_type = T;
    TKeptAllocator() noexcept = default;
    template <class U> TKeptAllocator(const TKeptAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(TakeBlock(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { GiveBlock(p, n * sizeof(T)); }
    template <class U> bool operator==(const TKeptAllocator<U>&) const noexcept { return true; }
};

} // namespace pt
