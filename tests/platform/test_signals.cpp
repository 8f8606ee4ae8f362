// The interrupt slots: outputs opened on several threads at once each get
// a slot of their own, and a freed slot is taken again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "platform/signals.h"

TEST(InterruptSlots, ThreadsClaimingAtOnceGetSlotsOfTheirOwn) {
    for (int round = 0; round < 200; ++round) {
        std::vector<int> slots(8, -2);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < slots.size(); ++t)
            threads.emplace_back(
                [&slots, t] { slots[t] = remove_on_interrupt(("/nonexistent/out" + std::to_string(t)).c_str()); });
        for (std::thread& t : threads) t.join();
        std::vector<int> sorted = slots;
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "round " << round;
        ASSERT_GE(sorted.front(), 0) << "round " << round;
        for (int s : slots) forget_on_interrupt(s);
    }
}

TEST(InterruptSlots, AFreedSlotIsTakenAgain) {
    const int first = remove_on_interrupt("/nonexistent/a");
    ASSERT_GE(first, 0);
    forget_on_interrupt(first);
    EXPECT_EQ(remove_on_interrupt("/nonexistent/b"), first);
    forget_on_interrupt(first);
}
