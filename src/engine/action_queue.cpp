/*
 * Collects actions under a mutex and runs them in batches outside it.
 */
#include "engine/action_queue.h"

#include <exception>

#include "engine/log.h"

namespace engine {

void ActionQueue::Post(std::function<void()> action) {
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(action));
}

void ActionQueue::Drain() {
    std::vector<std::function<void()>> ready;
    {
        // The lock covers only the swap, so a running action can call Post without a deadlock.
        std::lock_guard lock(mutex_);
        ready.swap(pending_);
    }
    for (auto& action : ready) {
        // A standard exception ends only its own action; the rest of the batch still runs.
        try {
            action();
        } catch (const std::exception& e) {
            Log::Warn(std::string("queued action failed: ") + e.what());
        }
    }
}

ActionQueue& MainThreadQueue() {
    static ActionQueue queue;
    return queue;
}

}  // namespace engine
