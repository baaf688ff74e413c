#pragma once
// Private network namespaces joined by impaired links (tools/netlab.sh), for the tests and benchmarks
// that play over them: whether this machine can make them, and the script's command line for a lab of
// its own name. Needs BRAKMOOR_SOURCE_DIR.
#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// The command's exit status; -1 when it did not exit.
inline int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Why this machine cannot make private network namespaces and their links; empty when it can. `probe`
// names the namespace tried, one of the caller's own.
inline std::string NoPrivateNetwork(const std::string& probe) {
    if (::geteuid() != 0) return "network namespaces need root";
    for (const char* tool : {"ip", "vde_switch", "wirefilter", "nft"})
        if (Shell(std::string("command -v ") + tool + " >/dev/null 2>&1") != 0)
            return std::string(tool) + " is not installed (tools/setup.sh installs it)";
    if (Shell("ip netns add " + probe + " 2>/dev/null") != 0)
        return "this machine refuses to make a network namespace";
    Shell("ip netns del " + probe);
    return "";
}

// tools/netlab.sh with `args` for the lab `name`, its sockets and pid files under `run`.
inline std::string NetlabCommand(const std::string& name, const std::filesystem::path& run,
                                 const std::string& args) {
    return "NETLAB_NAME=" + name + " NETLAB_RUN=" + run.string() +
           " bash " BRAKMOOR_SOURCE_DIR "/tools/netlab.sh " + args;
}

// Moves the calling thread into the network namespace `name` (one of a lab's, "<lab>srv", "<lab>c1", ...);
// the threads and processes it starts from then on live there too. False when it cannot.
inline bool EnterNetworkNamespace(const std::string& name) {
    const int ns = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    const bool entered = ns >= 0 && ::setns(ns, CLONE_NEWNET) == 0;
    if (ns >= 0) ::close(ns);
    return entered;
}

// Takes down the labs named `prefix` + a process id whose process is gone: runs killed before they could
// take theirs down. Their run folders went with them, so the script is given a scratch one under `scratch`.
inline void SweepAbandonedLabs(const std::string& prefix, const std::filesystem::path& scratch) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/var/run/netns", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with("srv")) continue;
        const std::string pid = name.substr(prefix.size(), name.size() - prefix.size() - 3);
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        if (std::filesystem::exists("/proc/" + pid)) continue;
        Shell(NetlabCommand(prefix + pid, scratch / ("abandoned-" + pid), "down") + " >/dev/null 2>&1");
    }
}

}  // namespace test_support
