#pragma once
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

// The one place other threads hand work to the main thread: Post() from any thread, Drain() once a frame.
class ActionQueue {
  public:
    void Post(std::function<void()> action);
    // Runs everything posted so far, in order, on the calling thread; actions posted meanwhile wait a frame.
    void Drain();

  private:
    std::mutex mutex_;
    std::vector<std::function<void()>> pending_;
};

ActionQueue& MainThreadQueue();

}  // namespace engine
