#pragma once
// A few threads that run posted jobs in the order they came, so work that may wait (the database, a
// mail server, Google's keys) stays off the threads that serve the network.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

class WorkPool {
  public:
    explicit WorkPool(int threads);
    // Runs what was posted, then joins the threads.
    ~WorkPool();
    WorkPool(const WorkPool&) = delete;
    WorkPool& operator=(const WorkPool&) = delete;

    // Queues a job; jobs start first in, first out. A job must not throw.
    void Post(std::function<void()> job);

  private:
    void Run();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The processors this process may run on (its CPU affinity, as a container or `taskset` sets it).
int UsableCpus();

}  // namespace server
