// The block list against a plain vector: insertions and deletions at scattered positions across
// many block splits and removals, reading every position, searching and sorting.
#include "common/BlockList.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace pt {
namespace {

void ExpectSame(const TBlockList<int>& list, const std::vector<int>& model) {
    ASSERT_EQ(list.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(list[i], model[i]) << "at " << i;
}

TEST(BlockList, FollowsAVectorThroughInsertionsDeletionsAndSorting) {
    std::mt19937 rng(7);
    TBlockList<int> list;
    std::vector<int> model;
    // Grow past several blocks, shrink to nothing, grow again.
    for (int round = 0; round < 2; ++round) {
        for (int n = 0; n < 3000; ++n) {
            const size_t at = rng() % (model.size() + 1);
            const int v = static_cast<int>(rng() % 1000);
            list.insert(at, v);
            model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), v);
        }
        ExpectSame(list, model);
        EXPECT_EQ(list.find_if([&](int v) { return v == model[1234]; }),
                  static_cast<size_t>(std::find(model.begin(), model.end(), model[1234]) -
                                      model.begin()));
        EXPECT_EQ(list.find_if([](int v) { return v < 0; }), list.size());
        while (model.size() > 10) {
            const size_t at = rng() % model.size();
            list.erase(at);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        }
        ExpectSame(list, model);
        while (!model.empty()) {
            list.erase(0);
            model.erase(model.begin());
        }
        EXPECT_TRUE(list.empty());
    }
    for (int n = 0; n < 2000; ++n) {
        list.insert(list.size(), n % 97);
        model.push_back(n % 97);
    }
    list.stable_sort([](int a, int b) { return a < b; });
    std::stable_sort(model.begin(), model.end());
    ExpectSame(list, model);
    list.insert(700, -1); // after sorting, blocks still take insertions in the middle
    model.insert(model.begin() + 700, -1);
    ExpectSame(list, model);
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    list.insert(0, 5);
    EXPECT_EQ(list[0], 5);
}

} // namespace
} // namespace pt
