#pragma once
// A private redis-server on a free loopback port, for the tests of several server nodes: started by the
// first test that asks, shared by the rest of the test program, and stopped when the program ends (or
// dies: the server gets SIGTERM with its parent). A test may also start one of its own, on an address
// of a private network's link.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/free_port.h"

namespace test_support {

class PrivateRedis {
  public:
    static PrivateRedis& Get() {
        static PrivateRedis redis("127.0.0.1");
        return redis;
    }

    // A server of the caller's own listening on `address`, in the calling thread's network namespace
    // (a lab's, where the address is on one of its links).
    explicit PrivateRedis(std::string address) : address_(std::move(address)) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("brakmoor-redis-" + std::to_string(getpid()) + "-" + address_);
        std::filesystem::create_directories(folder_);
        // A port another program takes between our probe and the server's start: try the next one.
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = FreeLoopbackPort();
            Launch();
            if (!Answers()) Stop();
        }
        if (pid_ <= 0) throw std::runtime_error("could not start redis-server (is it installed?)");
    }
    PrivateRedis(const PrivateRedis&) = delete;
    PrivateRedis& operator=(const PrivateRedis&) = delete;

    int Port() const { return port_; }
    std::string Url() const { return "redis://" + address_ + ":" + std::to_string(port_); }
    // The server's process, for the tests that freeze it (SIGSTOP) and thaw it.
    pid_t Pid() const { return pid_; }
    // As a crash: the server goes at once and its keys with it (it never writes them to disk).
    void Kill() { Stop(); }
    // A new server on the same port after Kill; false when it does not answer.
    bool Revive() {
        Launch();
        return Answers();
    }

    ~PrivateRedis() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        std::filesystem::remove_all(folder_, ignored_);
    }

  private:
    void Launch() {
        std::string port = std::to_string(port_), folder = folder_.string();
        pid_ = fork();
        if (pid_ != 0) return;
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        dup2(quiet, 2);
        // Protected mode would refuse every client from off loopback; an address other than loopback is
        // on a private network's link, which nothing else reaches.
        execlp("redis-server", "redis-server", "--port", port.c_str(), "--bind", address_.c_str(), "--protected-mode",
               "no", "--dir", folder.c_str(), "--save", "", "--appendonly", "no", "--logfile", "", "--loglevel",
               "warning", static_cast<char*>(nullptr));
        _exit(127);
    }

    // PING until PONG, for up to five seconds.
    bool Answers() const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < until) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return false;
            int s = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            inet_pton(AF_INET, address_.c_str(), &address.sin_addr);
            address.sin_port = htons(static_cast<uint16_t>(port_));
            char answer[8] = {};
            bool pong = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        write(s, "PING\r\n", 6) == 6 && read(s, answer, 7) > 0 &&
                        std::string(answer).rfind("+PONG", 0) == 0;
            close(s);
            if (pong) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }

    std::string address_;
    int port_ = 0;
    pid_t pid_ = -1;
    std::filesystem::path folder_;
    std::error_code ignored_;
};

}  // namespace test_support
