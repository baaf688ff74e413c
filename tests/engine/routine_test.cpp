/*
 * Checks the coroutine scheduler: waits on game and real time, nested routines, stopping,
 * exceptions and groups. The fixture gives each test its own clock and Scheduler, so nothing moves
 * until the test calls Frame or RunFor. The small routines above the tests report through
 * references to the test's variables, which must therefore outlive any routine that can still run.
 * Start already runs a routine to its first wait, so counts begin before the first frame.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "engine/log.h"
#include "engine/routine.h"

using namespace engine;

namespace {

struct RoutineTest : ::testing::Test {
    FrameTime time;
    Scheduler scheduler{time};
    // The clock moves first, so a wait that ends within this step is seen as over by the same
    // tick.
    void Frame(double step = 1.0 / 60) {
        time.Advance(step);
        scheduler.Tick();
    }
    void RunFor(double seconds, double step = 0.1) {
        // The slack absorbs rounding: nine steps of 0.1 add up to slightly less than 0.9, and
        // without it a tenth frame would run.
        for (double t = 0; t < seconds - 1e-9; t += step) Frame(step);
    }
};

Routine WaitThenSet(double seconds, TimeBase base, bool& done) {
    co_await Seconds(seconds, base);
    done = true;
}

Routine CountFrames(int& frames) {
    for (;;) {
        ++frames;
        co_await NextFrame();
    }
}

Routine Throws(int& reached) {
    ++reached;
    co_await NextFrame();
    throw std::runtime_error("boom");
}

Routine Child(int& order) {
    co_await Seconds(0.5, TimeBase::Real);
    // Each routine that finishes appends a digit, so the number records the order: 12 means child
    // before parent, 21 would mean the reverse.
    order = order * 10 + 1;
}

Routine Parent(int& order) {
    co_await Child(order);
    order = order * 10 + 2;
}

// The innermost of three is ready on the very next frame, before any stop could travel down a frame at a time.
Routine Innermost(int& order) {
    co_await NextFrame();
    order = order * 10 + 1;
}

Routine Middle(int& order) {
    co_await Innermost(order);
    order = order * 10 + 2;
}

Routine Outermost(int& order) {
    co_await Middle(order);
    order = order * 10 + 3;
}

}  // namespace

TEST_F(RoutineTest, StartRunsUpToTheFirstWait) {
    int frames = 0;
    scheduler.Start(CountFrames(frames));
    EXPECT_EQ(frames, 1);
    Frame();
    Frame();
    EXPECT_EQ(frames, 3);
}

TEST_F(RoutineTest, SecondsWaitForTheirOwnClock) {
    bool gameDone = false, realDone = false;
    scheduler.Start(WaitThenSet(1.0, TimeBase::Game, gameDone));
    scheduler.Start(WaitThenSet(1.0, TimeBase::Real, realDone));
    RunFor(0.9);
    EXPECT_FALSE(gameDone);
    EXPECT_FALSE(realDone);
    RunFor(0.2);
    EXPECT_TRUE(gameDone);
    EXPECT_TRUE(realDone);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesOnlyGameTimeWaits) {
    bool gameDone = false, realDone = false;
    scheduler.Start(WaitThenSet(0.5, TimeBase::Game, gameDone));
    scheduler.Start(WaitThenSet(0.5, TimeBase::Real, realDone));
    // Set after both routines have begun waiting, so the scale must affect waits already under
    // way.
    time.SetTimeScale(0);
    RunFor(5);
    EXPECT_FALSE(gameDone);
    EXPECT_TRUE(realDone);
    time.SetTimeScale(1);
    RunFor(0.6);
    EXPECT_TRUE(gameDone);
}

TEST_F(RoutineTest, ZeroSecondsStillWaitsOneFrame) {
    bool done = false;
    scheduler.Start(WaitThenSet(0, TimeBase::Game, done));
    EXPECT_FALSE(done);
    Frame();
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, StoppedRoutineNeverResumes) {
    int frames = 0;
    RoutineHandle handle = scheduler.Start(CountFrames(frames));
    Frame();
    EXPECT_TRUE(handle.Running());
    handle.Stop();
    EXPECT_FALSE(handle.Running());
    Frame();
    Frame();
    // One count from Start and one from the frame before Stop; the two later frames add nothing.
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(RoutineTest, ExceptionEndsOnlyItsOwnRoutine) {
    Log::SetQuiet(true);
    int reached = 0, frames = 0;
    RoutineHandle failing = scheduler.Start(Throws(reached));
    RoutineHandle other = scheduler.Start(CountFrames(frames));
    Frame();
    Frame();
    EXPECT_EQ(reached, 1);
    EXPECT_FALSE(failing.Running());
    EXPECT_TRUE(other.Running());
    // One count from Start and one per frame, so the tick in which the other routine threw still
    // resumed this one.
    EXPECT_EQ(frames, 3);
    Log::SetQuiet(false);
}

TEST_F(RoutineTest, UntilWaitsForItsCondition) {
    bool flag = false, done = false;
    // The flags are passed as parameters, not captured. A coroutine keeps its parameters in its
    // own frame, while captures would live in the lambda object, which is gone once this statement
    // ends.
    scheduler.Start([](bool& flag, bool& done) -> Routine {
        co_await Until([&] { return flag; });
        done = true;
    }(flag, done));
    Frame();
    EXPECT_FALSE(done);
    flag = true;
    Frame();
    EXPECT_TRUE(done);
}

TEST_F(RoutineTest, AwaitedChildRunsToItsEndFirst) {
    int order = 0;
    RoutineHandle parent = scheduler.Start(Parent(order));
    RunFor(0.4);
    EXPECT_EQ(order, 0);
    RunFor(0.3);
    EXPECT_EQ(order, 12);
    EXPECT_FALSE(parent.Running());
}

TEST_F(RoutineTest, StoppingAParentStopsItsChild) {
    int order = 0;
    RoutineHandle parent = scheduler.Start(Parent(order));
    parent.Stop();
    RunFor(1.0);
    EXPECT_EQ(order, 0);
    EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(RoutineTest, StoppingARoutineStopsEveryRoutineItWaitsOnAtOnce) {
    // An owner stops its routine as it is destroyed; nothing below it may run again on the next frame.
    auto order = std::make_unique<int>(0);
    RoutineHandle outermost = scheduler.Start(Outermost(*order));
    outermost.Stop();
    // Freed before the next frame, when Innermost would be ready: a routine resumed after the stop
    // would write through a dangling reference.
    order.reset();
    Frame();
    Frame();
    EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(RoutineTest, AGroupStopsWhatItStartedAndAllThatWaitsBelowWhenItGoes) {
    // An owner holding its group as its last member: the routines go before the members they use.
    struct Owner {
        int order = 0;
        bool done = false;
        RoutineGroup routines;
        explicit Owner(Scheduler& scheduler) : routines(scheduler) {}
    };
    auto owner = std::make_unique<Owner>(scheduler);
    owner->routines.Start(Outermost(owner->order), "outermost");
    owner->routines.Start(WaitThenSet(0.5, TimeBase::Game, owner->done), "wait");
    // Lives outside the owner so it can be read at any time. Its routine ends before the owner
    // goes, so the group is also destroyed holding a routine that has already finished.
    bool finished = false;
    owner->routines.Start(WaitThenSet(0, TimeBase::Game, finished), "short");
    Frame();
    EXPECT_TRUE(finished) << "a routine of the group runs as any other";
    owner.reset();
    RunFor(1.0);
    EXPECT_EQ(scheduler.Count(), 0u);
}
