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
    // 33 to 48 bytes share one class; the block kept is handed out again, once.
    void* b = TakeBlock(48);
    EXPECT_EQ(a, b);
    GiveBlock(b, 48);

    // Another thread has lists of its own: the block this one keeps is not its to take.
    void* other = nullptr;
    std::thread([&] {
        other = TakeBlock(40);
        GiveBlock(other, 40);
    }).join();
    EXPECT_NE(other, b);
    EXPECT_EQ(TakeBlock(33), b);
    GiveBlock(b, 33);

    // Larger blocks are not kept: each one is an allocation.
    EXPECT_EQ(
        test::AllocationsOf([] { GiveBlock(TakeBlock(kMaxKeptBlock + 1), kMaxKeptBlock + 1); }), 1);
}

} // namespace
} // namespace pt
