#include "value/KeptBlocks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <new>

#include <pthread.h>
#include <sys/mman.h>

namespace pt {

using namespace kept;

thread_local constinit Lists kept::t_lists{};
// Until the region is reserved a value no heap address lies within the region's size of
// (InRegion is then false for every block).
std::atomic<std::uintptr_t> kept::g_regionBase{~std::uintptr_t{0} - kRegionBytes};

namespace {

// The region: one range of address space, reserved when the first block is wanted and never
// given back, from which blocks are carved in the order they are first asked for (each thread
// takes chunks of it). A compile's first objects then lie together however scattered the
// heap's free chunks are after whatever ran before, and stay together, since every later
// compile takes the same blocks back from the lists. A block of the region never goes to the
// heap: it is kept by the thread that frees it (up to kKeptBytes of them, as for heap blocks),
// else it goes to a common pool for the other threads, as do the region blocks of a thread
// that ends and the rest of its chunk. Only pages carved from are ever touched; once the
// region is used up, blocks come from the heap as before.
constexpr std::size_t kChunkBytes = 64 * 1024;
std::atomic<std::size_t> g_regionUsed{0}; // bytes handed out as chunks
std::once_flag g_regionOnce;

// The unused rest of a chunk, kept in the rest itself.
struct Spare {
    Spare* next;
    char* end;
};
// Region blocks that no thread keeps, for any thread to take.
struct Pool {
    std::mutex lock;
    Block* head[kClasses] = {};
    Spare* spares = nullptr; // rests of the chunks of threads that ended
    // Lists (and spares) not empty: a thread whose own list is empty looks here only then.
    int filled = 0;
    std::atomic<bool> any{false};

    // The two under the lock.
    void Filled(int change) noexcept {
        filled += change;
        any.store(filled > 0, std::memory_order_relaxed);
    }
    void PushList(std::size_t c, Block* first, Block** lastNext) noexcept {
        if (!head[c]) Filled(1);
        *lastNext = head[c];
        head[c] = first;
    }
};
Pool& ThePool() {
    static Pool* pool = new Pool; // never destroyed: threads may end after static destruction
    return *pool;
}

std::atomic<bool> g_stopped{false};
std::once_flag g_keyOnce;
pthread_key_t g_key;
std::atomic<bool> g_keyMade{false};

// Heap blocks go back to the heap, region blocks and the rest of the thread's chunk to the
// pool (dropped when the library is unloading: nothing takes blocks after that).
void FreeLists(void* lists) noexcept {
    auto* l = static_cast<Lists*>(lists);
    const bool pooling = !g_stopped.load(std::memory_order_relaxed);
    for (std::size_t c = 0; c < kClasses; ++c) {
        // In the order of the list: the block freed last is taken first again.
        Block* regionBlocks = nullptr;
        Block** tail = &regionBlocks;
        while (Block* b = l->head[c]) {
            l->head[c] = b->next;
            if (!InRegion(b)) {
                ::operator delete(b);
            } else if (pooling) {
                *tail = b;
                tail = &b->next;
            }
        }
        *tail = nullptr;
        if (regionBlocks) {
            Pool& pool = ThePool();
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.PushList(c, regionBlocks, tail);
        }
    }
    if (pooling && l->chunkEnd - l->chunkNext >= static_cast<std::ptrdiff_t>(sizeof(Spare))) {
        // The rest of the chunk serves the next thread that needs one.
        Pool& pool = ThePool();
        std::lock_guard<std::mutex> hold(pool.lock);
        auto* spare = reinterpret_cast<Spare*>(l->chunkNext);
        if (!pool.spares) pool.Filled(1);
        *spare = Spare{pool.spares, l->chunkEnd};
        pool.spares = spare;
    }
    l->bytes = l->regionBytes = 0;
    l->chunkNext = l->chunkEnd = nullptr;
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

} // namespace

#ifndef PT_KEEP_NO_BLOCKS
namespace {

void ReserveRegion() noexcept {
    void* p = mmap(nullptr, kRegionBytes, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) {
        g_regionUsed.store(kRegionBytes, std::memory_order_relaxed); // none to hand out
        return;
    }
    g_regionBase.store(reinterpret_cast<std::uintptr_t>(p), std::memory_order_release);
}

// A new block of class c when the thread's list has none: from the pool, from the thread's
// chunk of the region, or from the heap.
[[gnu::noinline]] void* NewBlock(std::size_t c) {
    // A 16-byte step of the region per grain, so that every block is aligned as the heap's.
    const std::size_t step = c * kGrain;
    const auto chunkLeft = [] {
        return static_cast<std::size_t>(t_lists.chunkEnd - t_lists.chunkNext);
    };
    Pool& pool = ThePool();
    if (pool.any.load(std::memory_order_relaxed)) {
        std::lock_guard<std::mutex> hold(pool.lock);
        if (Block* b = pool.head[c]) {
            // The whole list: it came from a thread that ended, and this one takes over.
            pool.head[c] = nullptr;
            pool.Filled(-1);
            t_lists.head[c] = b->next;
            for (Block* k = b->next; k; k = k->next) t_lists.regionBytes += BytesOf(c);
            if (!t_lists.armed) Arm();
            return b;
        }
        if (chunkLeft() < step && pool.spares) {
            // The rest of another thread's chunk (the rest of this one's is left unused).
            Spare* spare = pool.spares;
            pool.spares = spare->next;
            if (!pool.spares) pool.Filled(-1);
            t_lists.chunkNext = reinterpret_cast<char*>(spare);
            t_lists.chunkEnd = spare->end;
            if (!t_lists.armed) Arm();
        }
    }
    if (chunkLeft() < step && g_regionUsed.load(std::memory_order_relaxed) < kRegionBytes) {
        std::call_once(g_regionOnce, ReserveRegion);
        const std::size_t at = g_regionUsed.fetch_add(kChunkBytes, std::memory_order_relaxed);
        if (at + kChunkBytes <= kRegionBytes) {
            // The rest of the old chunk is left unused (less than a block).
            char* chunk =
                reinterpret_cast<char*>(g_regionBase.load(std::memory_order_acquire)) + at;
            t_lists.chunkNext = chunk;
            t_lists.chunkEnd = chunk + kChunkBytes;
            // Blocks of the region are kept at thread exit (into the pool): arm now, so that a
            // thread that never frees one still passes them on.
            if (!t_lists.armed) Arm();
        }
    }
    if (chunkLeft() >= step) {
        void* b = t_lists.chunkNext;
        t_lists.chunkNext += step;
        return b;
    }
    // Every block of a class is of the class's full size, whoever asks for it next.
    return ::operator new(BytesOf(c));
}

} // namespace
#endif

void* kept::TakeNewBlock(std::size_t bytes) {
#ifndef PT_KEEP_NO_BLOCKS
    if (bytes <= kMaxKeptBlock) return NewBlock(ClassOf(bytes));
#endif
    return ::operator new(bytes);
}

void GiveBlock(void* p, std::size_t bytes) noexcept {
#ifndef PT_KEEP_NO_BLOCKS
    if (bytes <= kMaxKeptBlock) {
        const std::size_t c = ClassOf(bytes);
        if (InRegion(p)) {
            // Never the heap's. Once the library unloads, nothing takes blocks any more.
            if (g_stopped.load(std::memory_order_relaxed)) return;
            auto* b = static_cast<Block*>(p);
            if (t_lists.regionBytes + BytesOf(c) > kKeptBytes) {
                // More than a thread keeps: for the other threads (a thread that once made a
                // huge document does not hold the region).
                Pool& pool = ThePool();
                std::lock_guard<std::mutex> hold(pool.lock);
                pool.PushList(c, b, &b->next);
                return;
            }
            b->next = t_lists.head[c];
            t_lists.head[c] = b;
            t_lists.regionBytes += BytesOf(c);
            if (!t_lists.armed) Arm();
            return;
        }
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
