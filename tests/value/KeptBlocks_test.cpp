#include "value/KeptBlocks.h"

#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace pt {
namespace {

#ifdef PT_UNDER_SANITIZER
constexpr bool kKeeps = false; // sanitizer builds keep nothing
#else
constexpr bool kKeeps = true;
#endif

TEST(KeptBlocks, ABlockComesBackForAnySizeOfItsClassOnTheSameThreadOnly) {
    if (!kKeeps) GTEST_SKIP() << "sanitizer builds give every block back to the heap";
    void* a = TakeBlock(40);
    GiveBlock(a, 40);
    // 25 to 40 bytes take the same heap block; the block kept is handed out again, once.
    void* b = TakeBlock(25);
    EXPECT_EQ(a, b);
    GiveBlock(b, 25);

    // Another thread has lists of its own: the block this one keeps is not its to take.
    void* other = nullptr;
    std::thread([&] {
        other = TakeBlock(40);
        GiveBlock(other, 40);
    }).join();
    EXPECT_NE(other, b);
    // A size one byte too large for the kept block does not get it.
    void* larger = TakeBlock(41);
    EXPECT_NE(larger, b);
    GiveBlock(larger, 41);
    EXPECT_EQ(TakeBlock(33), b);
    GiveBlock(b, 33);

    // Larger blocks are not kept: each one is an allocation.
    EXPECT_EQ(
        test::AllocationsOf([] { GiveBlock(TakeBlock(kMaxKeptBlock + 1), kMaxKeptBlock + 1); }), 1);
}

// What a fresh process does (earlier tests may have used up the region): run in a child that
// starts the test binary anew.
TEST(KeptBlocks, TheBlocksOfAThreadThatEndedServeTheNextThread) {
    if (!kKeeps) GTEST_SKIP() << "sanitizer builds give every block back to the heap";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            constexpr std::size_t kSize = 1000;
            void* first = nullptr;
            std::thread([&] {
                first = TakeBlock(kSize);
                GiveBlock(first, kSize);
            }).join();
            // The next thread takes it over (not a block of its own), and no trip to the heap.
            void* next = nullptr;
            long allocations = -1;
            std::thread([&] {
                allocations = test::AllocationsOf([&] { next = TakeBlock(kSize); });
                GiveBlock(next, kSize);
            }).join();
            std::exit(next == first && allocations == 0 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(KeptBlocks, EveryBlockIsAlignedAsTheHeapAlignsIt) {
    std::vector<std::pair<void*, std::size_t>> taken;
    for (std::size_t size : {1, 8, 17, 24, 40, 100, 333, 776, 1024})
        for (int k = 0; k < 3; ++k) taken.emplace_back(TakeBlock(size), size);
    for (const auto& [p, size] : taken) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
        std::memset(p, 0xA5, size); // the whole size is usable
    }
    for (const auto& [p, size] : taken) GiveBlock(p, size);
}

} // namespace
} // namespace pt
