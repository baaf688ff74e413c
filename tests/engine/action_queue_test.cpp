/*
 * Checks the queue that carries work from other threads to the one that calls Drain. Post may be
 * called from several threads at once; the actions run inside Drain, in the order one thread
 * posted them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/action_queue.h"
#include "engine/log.h"

using namespace engine;

TEST(ActionQueue, RunsWhatOtherThreadsPostOnTheDrainingThreadInOrder) {
    ActionQueue queue;
    std::vector<int> ran;  // touched by the draining thread only
    std::thread::id mainThread = std::this_thread::get_id();
    bool allOnMain = true;
    // Each action captures i by value, since it runs after the loop has moved on; the rest is
    // captured by reference and outlives the thread because of the join below.
    std::thread poster([&] {
        for (int i = 0; i < 1000; ++i)
            queue.Post([&, i] {
                ran.push_back(i);
                allOnMain &= std::this_thread::get_id() == mainThread;
            });
    });
    // Drain while the other thread still posts, as the frame loop would.
    while (ran.size() < 1000) {
        queue.Drain();
        if (ran.size() < 1000) std::this_thread::yield();
    }
    poster.join();
    queue.Drain();
    ASSERT_EQ(ran.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(ran[i], i);
    EXPECT_TRUE(allOnMain);
}

TEST(ActionQueue, ManyPostersLoseNothing) {
    ActionQueue queue;
    // A plain int is enough: the posters just queue the increments, and Drain runs them on this
    // thread.
    int count = 0;
    std::vector<std::thread> posters;
    for (int t = 0; t < 4; ++t)
        posters.emplace_back([&] {
            for (int i = 0; i < 500; ++i) queue.Post([&] { ++count; });
        });
    for (auto& p : posters) p.join();
    queue.Drain();
    EXPECT_EQ(count, 2000);
}

// Drain handles what was waiting when it began, so an action that posts itself again cannot keep
// it from returning.
TEST(ActionQueue, AnActionPostedWhileDrainingWaitsForTheNextDrain) {
    ActionQueue queue;
    int first = 0, second = 0;
    queue.Post([&] {
        ++first;
        queue.Post([&] { ++second; });
    });
    queue.Drain();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
    queue.Drain();
    EXPECT_EQ(second, 1);
}

TEST(ActionQueue, AFailingActionDoesNotStopTheOthers) {
    // The exception is deliberate, so the log is silenced while it is handled and restored before
    // the check.
    Log::SetQuiet(true);
    ActionQueue queue;
    int ran = 0;
    queue.Post([] { throw std::runtime_error("boom"); });
    queue.Post([&] { ++ran; });
    queue.Drain();
    Log::SetQuiet(false);
    EXPECT_EQ(ran, 1);
}
