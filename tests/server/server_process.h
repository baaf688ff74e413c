#pragma once
// brakmoor-server as its own process, as an operator starts it: its standard output and error in files
// (or standard output on a descriptor the test holds), its answers read from those.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/regex.h"

namespace servertest {

inline std::string FileText(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServerProcess {
  public:
    // Standard output goes to `out`, or to `outFd` when it is given; standard error to `err`.
    // `inChild` runs in the new process before the server starts (a test sets up its machine there).
    ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& out,
                  const std::filesystem::path& err, int outFd = -1, const std::function<void()>& inChild = {})
        : out_(out) {
        std::vector<std::string> argv = {BRAKMOOR_SERVER};
        argv.insert(argv.end(), args.begin(), args.end());
        pid_ = fork();
        if (pid_ == 0) {
            int o = outFd >= 0 ? outFd : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            if (inChild) inChild();
            std::vector<char*> pointers;
            for (std::string& arg : argv) pointers.push_back(arg.data());
            pointers.push_back(nullptr);
            execv(pointers[0], pointers.data());
            _exit(127);
        }
    }
    ~ServerProcess() { End(SIGTERM); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // The port once the log says the server listens; 0 when it ended or took longer than `seconds`.
    int WaitListening(double seconds = 60) {
        std::regex listening("listening on [^ ]*:([0-9]+)");
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        while (std::chrono::steady_clock::now() < until) {
            std::smatch match;
            std::string log = FileText(out_);
            if (std::regex_search(log, match, listening)) return std::stoi(match[1]);
            if (Exited(0)) return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return 0;
    }

    // The exit status once the process ended within `seconds`; nullopt while it still runs.
    std::optional<int> Exited(double seconds) {
        if (status_) return status_;
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
        do {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return status_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < until);
        return std::nullopt;
    }

    void Signal(int signal) {
        if (!status_) kill(pid_, signal);
    }
    void End(int signal) {
        if (status_ || pid_ <= 0) return;
        kill(pid_, signal);
        if (!Exited(60)) kill(pid_, SIGKILL);
        Exited(60);
    }

  private:
    std::filesystem::path out_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

}  // namespace servertest
