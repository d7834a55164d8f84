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

#include <cstddef>

namespace pt {

// Large enough for every node kind a compile makes by the hundred (a compiled expression node
// takes about 780 bytes).
inline constexpr std::size_t kMaxKeptBlock = 1024;
inline constexpr std::size_t kKeptBytes = 4 * 1024 * 1024;

// Storage for `bytes`; raises std::bad_alloc as operator new does.
void* TakeBlock(std::size_t bytes);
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
