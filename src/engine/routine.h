#pragma once
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/frame_time.h"

namespace engine {

enum class TimeBase { Game, Real };

// A per-frame routine: a coroutine that returns Routine and waits with co_await on NextFrame(),
// Seconds(...), Until(...), or another Routine (which then runs to its end first).
class Routine {
  public:
    struct Wait {
        enum class Kind { None, NextFrame, Seconds, Until, Child } kind = Kind::None;
        TimeBase base = TimeBase::Game;
        double until = 0;
        long afterFrame = 0;
        std::function<bool()> condition;
        std::shared_ptr<struct RoutineState> child;
    };

    struct promise_type {
        Wait wait;
        std::exception_ptr error;
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };

    Routine() = default;
    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept;
    Routine(const Routine&) = delete;
    ~Routine();

    // co_await on a routine starts it on the current scheduler and waits until it has finished.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<promise_type> awaiting);
    void await_resume() const noexcept {}

  private:
    friend class Scheduler;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    std::coroutine_handle<promise_type> handle_;
};

struct RoutineState {
    std::coroutine_handle<Routine::promise_type> handle;
    std::string name;
    bool stopped = false;
    bool finished = false;
};

// Tells whether a started routine still runs, and stops it.
class RoutineHandle {
  public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<RoutineState> state) : state_(std::move(state)) {}
    bool Running() const;
    // The routine does not resume again; its frame is released by the scheduler.
    void Stop();

  private:
    std::weak_ptr<RoutineState> state_;
};

// Runs routines once per frame against a FrameTime. Start() runs a routine at once up to its first
// wait; Tick() resumes every routine whose wait is over. An exception ends only its own routine.
class Scheduler {
  public:
    explicit Scheduler(const FrameTime& time = engine::Time()) : time_(time) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;

    RoutineHandle Start(Routine routine, std::string name = "routine");
    void Tick();
    void StopAll();
    size_t Count() const { return routines_.size(); }
    const FrameTime& Time() const { return time_; }

    // The scheduler running the routine that is executing now (awaiting a child needs it).
    static Scheduler* Current();

  private:
    friend class Routine;
    bool Ready(const Routine::Wait& wait) const;
    void Resume(const std::shared_ptr<RoutineState>& state);
    std::shared_ptr<RoutineState> Adopt(Routine routine, std::string name);

    const FrameTime& time_;
    std::vector<std::shared_ptr<RoutineState>> routines_;
};

// The scheduler of the process, ticked by the frame loop.
Scheduler& Routines();

// The routines one owner started (on the process's scheduler unless told). They stop when the group
// goes (and all they wait on with them), so an owner that holds its group as its last member is never
// reached by a routine of its own after it is gone.
class RoutineGroup {
  public:
    explicit RoutineGroup(Scheduler& scheduler = Routines()) : scheduler_(scheduler) {}
    ~RoutineGroup() { StopAll(); }
    RoutineGroup(const RoutineGroup&) = delete;
    RoutineGroup& operator=(const RoutineGroup&) = delete;

    void Start(Routine routine, std::string name);
    void StopAll();

  private:
    Scheduler& scheduler_;
    std::vector<RoutineHandle> handles_;
};

struct NextFrameAwaiter {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

struct SecondsAwaiter {
    double seconds;
    TimeBase base;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

struct UntilAwaiter {
    std::function<bool()> condition;
    bool await_ready() const { return condition(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h);
    void await_resume() const noexcept {}
};

// Resumes on the next frame.
inline NextFrameAwaiter NextFrame() {
    return {};
}
// Resumes on the first frame at which `seconds` of that clock have passed (game time stops at scale 0).
inline SecondsAwaiter Seconds(double seconds, TimeBase base = TimeBase::Game) {
    return {seconds, base};
}
// Resumes on the first frame on which the condition holds (at once when it already does).
inline UntilAwaiter Until(std::function<bool()> condition) {
    return {std::move(condition)};
}

}  // namespace engine
