#include <gtest/gtest.h>

#include "common/Thread_StringList.h"

#include <stdexcept>

namespace pt {
namespace {

// Empty() is read without the lock (a writer of the module log checks it per line): it must
// follow every change made under the lock, also one that ends in an error.
TEST(ThreadStringListTest, EmptyFollowsEveryChange) {
    TThreadStringList list;
    EXPECT_TRUE(list.Empty());
    list.Locked([](TThreadStringList::Lines& lines) { lines.push_back("one"); });
    EXPECT_FALSE(list.Empty());
    EXPECT_THROW(list.Locked([](TThreadStringList::Lines& lines) {
        lines.clear();
        throw std::runtime_error("failed midway");
    }),
                 std::runtime_error);
    EXPECT_TRUE(list.Empty());
    EXPECT_THROW(list.Locked([](TThreadStringList::Lines& lines) {
        lines.push_back("two");
        throw std::runtime_error("failed midway");
    }),
                 std::runtime_error);
    EXPECT_FALSE(list.Empty());
    EXPECT_EQ(list.Count(), 1u);
    list.Locked([](TThreadStringList::Lines& lines) { lines.clear(); });
    EXPECT_TRUE(list.Empty());
}

} // namespace
} // namespace pt
