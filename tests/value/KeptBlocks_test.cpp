#include "value/KeptBlocks.h"

#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <thread>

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

} // namespace
} // namespace pt
