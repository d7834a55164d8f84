// Small blocks kept per thread for the next objects of the same size: classes whose objects are
// made and freed by the thousand (the XML reader's elements, a compiled program's items,
// statements and expression nodes) take their storage from here instead of the heap.
//
// A block freed on a thread goes to that thread's list for its size (sizes that take the same
// heap block share a list; at most kMaxKeptBlock bytes), while the thread keeps less than
// kKeptBytes in all; otherwise, and for larger sizes, the heap has it. The lists are freed at
// thread exit, and the unloading thread's when the library unloads. Sanitizer builds keep nothing,
// so that a use after free is still caught.
#pragma once

#include <cstddef>

namespace pt {

inline constexpr std::size_t kMaxKeptBlock = 512;
inline constexpr std::size_t kKeptBytes = 4 * 1024 * 1024;

// Storage for `bytes`; raises std::bad_alloc as operator new does.
void* TakeBlock(std::size_t bytes);
// Gives back storage that TakeBlock gave for the same `bytes`.
void GiveBlock(void* p, std::size_t bytes) noexcept;
// From now on every block goes straight back to the heap (called when the library unloads:
// the hook that frees the lists at thread exit would belong to code no longer loaded).
void StopKeepingBlocks() noexcept;

} // namespace pt
