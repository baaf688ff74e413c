#pragma once
// Debian's Chromium, headless, driven through ChromeDriver's WebDriver protocol (plain HTTP and JSON),
// with a profile of its own that lives as long as the object; and a static file server for the built
// page. Both run on free loopback ports and end with the object (or with the test program).
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/json.h"
#include "support/free_port.h"

namespace web_test {

using test_support::FreeLoopbackPort;

// A child process that gets SIGTERM when its parent dies; stopped (and waited for) by the destructor.
class ChildProcess {
  public:
    ChildProcess(const std::vector<std::string>& args, const std::filesystem::path& workingFolder = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    bool Running();

  private:
    pid_t pid_ = -1;
};

// Whether something accepts connections on the loopback port now.
bool Listening(int port);
// The program's full path when it is installed, else empty.
std::string Installed(const std::string& program);

// What the page's scripts answer for `script` (a function body: "return ...").
class Browser {
  public:
    // Starts ChromeDriver and a headless Chromium with a fresh profile in `profile`; Ok() says whether
    // both came up, Error() what went wrong.
    explicit Browser(const std::filesystem::path& profile);
    ~Browser();
    bool Ok() const { return !session_.empty(); }
    const std::string& Error() const { return error_; }

    bool Navigate(const std::string& url);
    // The value the script returns, or nullopt (and ADD_FAILURE) when it threw.
    std::optional<engine::Json> Execute(const std::string& script);
    // Runs `script` until it returns true, for at most `seconds` of wall-clock time.
    bool WaitUntil(const std::string& script, double seconds);
    // The browser's console lines so far (for a failure's message).
    std::string ConsoleLines();

  private:
    std::optional<engine::Json> Call(const std::string& method, const std::string& path,
                                     const engine::Json& body = nullptr);

    int port_ = 0;
    std::unique_ptr<ChildProcess> driver_;
    std::string session_;
    std::string error_;
};

}  // namespace web_test
