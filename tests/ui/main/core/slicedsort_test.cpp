/*
 * Holds a sort that can be stopped between pieces to the result of std::sort, once stopped at each
 * chance and once run straight through.
 */
#include "ui/main/core/slicedsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

TEST(SlicedSort, SortsInPiecesAsAWholeSortWould)
{
    // The sizes below are built from kRun, so they stay on its edges if it changes.
    constexpr size_t kRun = SlicedSort<uint64_t, std::less<>>::kRun;
    struct Case {
        size_t count;
        uint64_t distinct; // values drawn from 0..distinct-1 (many repeats when small)
    };
    const Case cases[] = {{0, 1},        {1, 1},          {kRun, 1000},       {kRun + 1, 1000},
                          {3 * kRun + 17, 5}, {5 * kRun, ~uint64_t(0)}, {8 * kRun, ~uint64_t(0)}};
    std::mt19937_64 random(7);
    for (const Case &c : cases) {
        std::vector<uint64_t> items(c.count);
        for (uint64_t &v : items) {
            v = random() % c.distinct;
        }
        std::vector<uint64_t> expected = items;
        std::sort(expected.begin(), expected.end());
        SlicedSort<uint64_t, std::less<>> sort(items, std::less<>());
        // Starts at 1 because the Run call that returns true does not enter the loop body.
        size_t calls = 1;
        // Always late: one piece per call.
        while (!sort.Run([] { return true; })) {
            ++calls;
            ASSERT_LT(calls, 1000u);
        }
        EXPECT_EQ(items, expected) << c.count;
        // Above one run, a stop request must really split the work, or the loop would prove
        // nothing about resuming.
        if (c.count > kRun) {
            EXPECT_GE(calls, 2u) << c.count;
        }
        // Never late: all at once.
        std::shuffle(items.begin(), items.end(), random);
        SlicedSort<uint64_t, std::less<>> whole(items, std::less<>());
        EXPECT_TRUE(whole.Run([] { return false; }));
        EXPECT_EQ(items, expected) << c.count;
    }
}
