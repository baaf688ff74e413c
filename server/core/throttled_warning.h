#pragma once
#include <chrono>
#include <mutex>
#include <string>

namespace server {

// A warning for a fault that may come with every request (the database down, a full disk): the log
// gets its cause once a minute, with how many more times it came in between, not once per request.
class ThrottledWarning {
  public:
    void Report(const std::string& cause);

  private:
    std::mutex lock_;
    std::chrono::steady_clock::time_point last_;
    bool reported_ = false;
    int since_ = 0;
};

}  // namespace server
