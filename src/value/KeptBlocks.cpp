#include "value/KeptBlocks.h"

#include <atomic>
#include <mutex>
#include <new>

#include <pthread.h>

namespace pt {

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
#define PT_KEEP_NO_BLOCKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PT_KEEP_NO_BLOCKS 1
#endif

// A class is a size of the heap's own blocks (16-byte steps with an 8-byte header, 32 bytes at
// least): every size of a class takes as much heap as the largest, so a block kept for one
// fits all, at no more memory than the heap would use anyway.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kHeader = 8;
constexpr std::size_t kClasses = (kMaxKeptBlock + kHeader + kGrain - 1) / kGrain + 1;

struct Block {
    Block* next;
};
struct Lists {
    Block* head[kClasses];
    std::size_t bytes; // kept in all
    bool armed;        // the thread's lists are freed when it ends
};
// Plain thread data: no destructor of this library is registered with the thread, which may
// outlive the library. The lists are freed through a thread key instead (FreeLists), whose
// destructor is removed when the library unloads.
thread_local Lists t_lists{};

std::atomic<bool> g_stopped{false};
std::once_flag g_keyOnce;
pthread_key_t g_key;
std::atomic<bool> g_keyMade{false};

void FreeLists(void* lists) noexcept {
    auto* l = static_cast<Lists*>(lists);
    for (Block*& head : l->head)
        while (head) {
            Block* b = head;
            head = b->next;
            ::operator delete(b);
        }
    l->bytes = 0;
    l->armed = false; // a block kept after this (by a later thread destructor) arms again
}

// The thread's lists are freed when it ends (the first block it keeps arranges that).
bool Arm() noexcept {
    std::call_once(g_keyOnce, [] {
        if (pthread_key_create(&g_key, FreeLists) == 0)
            g_keyMade.store(true, std::memory_order_release);
    });
    if (!g_keyMade.load(std::memory_order_acquire) || pthread_setspecific(g_key, &t_lists) != 0)
        return false;
    t_lists.armed = true;
    return true;
}

// Stops keeping when the library unloads: objects freed by its static destructors before this
// one are in the unloading thread's lists, which are freed here.
struct Stopper {
    ~Stopper() { StopKeepingBlocks(); }
} g_stopper;

std::size_t ClassOf(std::size_t bytes) noexcept {
    const std::size_t c = (bytes + kHeader + kGrain - 1) / kGrain;
    return c < 2 ? 2 : c;
}

// The bytes every block of class c has.
std::size_t BytesOf(std::size_t c) noexcept {
    return c * kGrain - kHeader;
}

} // namespace

void* TakeBlock(std::size_t bytes) {
#ifndef PT_KEEP_NO_BLOCKS
    if (bytes <= kMaxKeptBlock) {
        const std::size_t c = ClassOf(bytes);
        if (Block* b = t_lists.head[c]) {
            t_lists.head[c] = b->next;
            t_lists.bytes -= BytesOf(c);
            return b;
        }
        // Every block of a class is of the class's full size, whoever asks for it next.
        return ::operator new(BytesOf(c));
    }
#endif
    return ::operator new(bytes);
}

void GiveBlock(void* p, std::size_t bytes) noexcept {
#ifndef PT_KEEP_NO_BLOCKS
    if (bytes <= kMaxKeptBlock) {
        const std::size_t c = ClassOf(bytes);
        if (t_lists.bytes + BytesOf(c) <= kKeptBytes &&
            !g_stopped.load(std::memory_order_relaxed) && (t_lists.armed || Arm())) {
            auto* b = static_cast<Block*>(p);
            b->next = t_lists.head[c];
            t_lists.head[c] = b;
            t_lists.bytes += BytesOf(c);
            return;
        }
    }
#endif
    ::operator delete(p);
}

void StopKeepingBlocks() noexcept {
    if (g_stopped.exchange(true)) return;
    FreeLists(&t_lists);
    // Threads still running keep what they kept (lost with the library), but no destructor of
    // code about to be unloaded runs when they end.
    if (g_keyMade.load(std::memory_order_acquire)) pthread_key_delete(g_key);
}

} // namespace pt
