/*
 * Worker threads share one queue under lock_ and sleep on wake_ until Post adds a job or the
 * destructor sets stopping_. At least one thread starts, even for a count of zero.
 */
#include "server/core/work_pool.h"

#include <sched.h>

#include <algorithm>

namespace server {

WorkPool::WorkPool(int threads) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

WorkPool::~WorkPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void WorkPool::Post(std::function<void()> job) {
    {
        std::lock_guard guard(lock_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkPool::Run() {
    std::unique_lock guard(lock_);
    while (true) {
        wake_.wait(guard, [this] { return stopping_ || !jobs_.empty(); });
        // The queue is tested, not stopping_, so jobs still waiting at shutdown run before the
        // thread ends.
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // Unlocked, other threads can take jobs meanwhile and the job itself can call Post.
        guard.unlock();
        job();
        guard.lock();
    }
}

int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0) return 1;
    return std::max(1, CPU_COUNT(&set));
}

}  // namespace server
