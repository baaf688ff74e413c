/*
 * Suspends coroutines by leaving a description of the wait in their promise, and resumes them from
 * a per-frame pass that reads it back. The awaiters fill in the Wait, Ready() tests it against the
 * frame count, a clock, a condition or a child, and Resume() clears it and runs the coroutine to
 * its next suspension. The scheduler's list keeps the states that own the frames, while handles
 * refer to them weakly, so stopping through a handle only sets flags and a later Tick() destroys
 * the frame.
 */
#include "engine/routine.h"

#include <algorithm>
#include <exception>

#include "engine/log.h"

namespace engine {
namespace {
// Set only while Resume() is inside a coroutine; this is how the awaiters find their scheduler.
thread_local Scheduler* current = nullptr;

void SetWait(std::coroutine_handle<Routine::promise_type> h, Routine::Wait wait) {
    h.promise().wait = std::move(wait);
}
}  // namespace

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (handle_) handle_.destroy();
        handle_ = std::exchange(other.handle_, {});
    }
    return *this;
}

Routine::~Routine() {
    if (handle_) handle_.destroy();
}

void Routine::await_suspend(std::coroutine_handle<promise_type> awaiting) {
    Scheduler* scheduler = Scheduler::Current();
    Routine::Wait wait;
    wait.kind = Wait::Kind::Child;
    if (scheduler == nullptr) {
        Log::Warn("a routine awaited another routine outside a scheduler; it was skipped");
        wait.kind = Wait::Kind::NextFrame;
        SetWait(awaiting, std::move(wait));
        return;
    }
    // The child's frame moves into the scheduler's list, behind its parent. The parent's wait is
    // stored before the child first runs, so a Stop() on the parent from inside the child already
    // reaches the child.
    wait.child = scheduler->Adopt(std::move(*this), "child routine");
    auto child = wait.child;
    SetWait(awaiting, std::move(wait));
    scheduler->Resume(child);
}

bool RoutineHandle::Running() const {
    auto state = state_.lock();
    return state && !state->stopped && !state->finished;
}

void RoutineHandle::Stop() {
    // The routines it waits on stop with it, at once: its owner may be gone before the next frame, and
    // an awaited routine that became ready meanwhile must not run into that owner's freed members.
    for (auto state = state_.lock(); state; state = state->handle ? state->handle.promise().wait.child : nullptr) {
        state->stopped = true;
        if (state->finished) break;
    }
}

Scheduler::~Scheduler() {
    StopAll();
}

Scheduler* Scheduler::Current() {
    return current;
}

// The state takes the frame over and leaves the parameter empty, so its destructor frees nothing.
// An empty Routine counts as finished from the start: Resume() skips it and the next Tick()
// removes it.
std::shared_ptr<RoutineState> Scheduler::Adopt(Routine routine, std::string name) {
    auto state = std::make_shared<RoutineState>();
    state->handle = std::exchange(routine.handle_, {});
    state->name = std::move(name);
    state->finished = !state->handle;
    routines_.push_back(state);
    return state;
}

RoutineHandle Scheduler::Start(Routine routine, std::string name) {
    auto state = Adopt(std::move(routine), std::move(name));
    Resume(state);
    return RoutineHandle(state);
}

void Scheduler::Resume(const std::shared_ptr<RoutineState>& state) {
    if (state->finished || state->stopped) return;
    // Saved and put back because resumes nest: a parent awaiting a child resumes it from within
    // its own resume.
    Scheduler* previous = std::exchange(current, this);
    auto& promise = state->handle.promise();
    promise.wait = {};
    state->handle.resume();
    current = previous;
    if (state->handle.done()) {
        state->finished = true;
        // The promise is still readable because final_suspend keeps the ended frame. The error
        // goes no further than the log: a parent awaiting this routine sees it finished and
        // carries on.
        if (promise.error) {
            try {
                std::rethrow_exception(promise.error);
            } catch (const std::exception& e) {
                Log::Warn("routine '" + state->name + "' ended by an exception: " + e.what());
            } catch (...) {
                Log::Warn("routine '" + state->name + "' ended by an exception");
            }
        }
    }
}

bool Scheduler::Ready(const Routine::Wait& wait) const {
    using Kind = Routine::Wait::Kind;
    // A wait set in frame 7 has afterFrame 7 and can pass from frame 8 on, even for Seconds(0).
    // Child waits leave it at 0.
    if (time_.FrameCount() <= wait.afterFrame) return false;
    switch (wait.kind) {
        case Kind::None:
        case Kind::NextFrame:
            return true;
        case Kind::Seconds:
            return (wait.base == TimeBase::Game ? time_.GameTime() : time_.RealTime()) >= wait.until;
        case Kind::Until:
            return wait.condition();
        case Kind::Child:
            return !wait.child || wait.child->finished || wait.child->stopped;
    }
    return true;
}

void Scheduler::Tick() {
    // Routines started while ticking wait for the next Tick; iterate over a snapshot.
    auto snapshot = routines_;
    for (auto& state : snapshot) {
        if (state->finished || state->stopped) continue;
        bool ready = false;
        try {
            ready = Ready(state->handle.promise().wait);
        } catch (const std::exception& e) {
            Log::Warn("routine '" + state->name + "' ended by an exception in its wait: " + e.what());
            state->stopped = true;
        }
        if (ready) Resume(state);
    }
    // A stopped parent takes its child with it; then release every frame that has ended.
    for (auto& state : routines_)
        if (state->stopped && state->handle && !state->finished)
            if (auto& child = state->handle.promise().wait.child) child->stopped = true;
    // One pass above marks grandchildren too, since a parent stands before its child in the list.
    // The state can outlive its frame, for example in a waiting parent, so it is left finished and
    // without a handle.
    std::erase_if(routines_, [](const std::shared_ptr<RoutineState>& state) {
        if (!state->finished && !state->stopped) return false;
        state->finished = true;
        if (state->handle) state->handle.destroy();
        state->handle = {};
        return true;
    });
}

void Scheduler::StopAll() {
    for (auto& state : routines_) {
        if (state->handle) state->handle.destroy();
        state->handle = {};
        state->finished = true;
    }
    routines_.clear();
}

Scheduler& Routines() {
    static Scheduler scheduler;
    return scheduler;
}

void RoutineGroup::Start(Routine routine, std::string name) {
    // Drops the handles of ended routines, so a long-lived group does not grow with every start.
    std::erase_if(handles_, [](const RoutineHandle& handle) { return !handle.Running(); });
    handles_.push_back(scheduler_.Start(std::move(routine), std::move(name)));
}

void RoutineGroup::StopAll() {
    for (RoutineHandle& handle : handles_) handle.Stop();
    handles_.clear();
}

void NextFrameAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    Routine::Wait wait;
    wait.kind = Routine::Wait::Kind::NextFrame;
    wait.afterFrame = Scheduler::Current() ? Scheduler::Current()->Time().FrameCount() : 0;
    SetWait(h, std::move(wait));
}

void SecondsAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    Routine::Wait wait;
    wait.kind = Routine::Wait::Kind::Seconds;
    wait.base = base;
    if (Scheduler* s = Scheduler::Current()) {
        // At clock 10.0, Seconds(0.5) gives until = 10.5; with frames at 10.4 and 10.6 the routine
        // resumes at 10.6.
        wait.until = (base == TimeBase::Game ? s->Time().GameTime() : s->Time().RealTime()) + seconds;
        wait.afterFrame = s->Time().FrameCount();
    }
    SetWait(h, std::move(wait));
}

void UntilAwaiter::await_suspend(std::coroutine_handle<Routine::promise_type> h) {
    Routine::Wait wait;
    wait.kind = Routine::Wait::Kind::Until;
    wait.condition = std::move(condition);
    wait.afterFrame = Scheduler::Current() ? Scheduler::Current()->Time().FrameCount() : 0;
    SetWait(h, std::move(wait));
}

}  // namespace engine
