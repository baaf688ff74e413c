#include <signal.h>

#include <cstring>
#include <iostream>

#include "engine/log.h"
#include "server/config.h"
#include "server/data_folder_lock.h"
#include "server/game_server.h"
#include "server/secrets.h"
#include "server/start_checks.h"

namespace {

// The server's log belongs on standard output as it was handed over (a terminal, a pipe, a service
// manager's socket) or in a file; standard error only carries the one line of a refused start.
bool SetUpLog(const std::string& log) {
    engine::Log::SetQuiet(true);
    if (log != "-") return engine::Log::SetFile(log);
    engine::Log::SetStandardOutput();
    return true;
}

// A start that cannot go on: one line on standard error, and in the log file when there is one.
int Refuse(const server::ServerConfig& config, const std::string& why) {
    std::cerr << "brakmoor-server: " << why << std::endl;
    if (config.log != "-") engine::Log::Warn(why);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    auto loaded = server::LoadConfig(std::vector<std::string>(argv + 1, argv + argc));
    if (!loaded.config) return loaded.exitStatus;
    server::ServerConfig config = *loaded.config;
    if (!SetUpLog(config.log)) {
        std::cerr << "brakmoor-server: cannot open log file " << config.log << ": " << std::strerror(errno)
                  << std::endl;
        return 2;
    }
    // Before the data folder is touched, so a mistyped setting leaves nothing behind.
    if (std::string problem = server::CheckBeforeStart(config); !problem.empty()) return Refuse(config, problem);
    std::error_code ec;
    std::filesystem::create_directories(config.data, ec);
    if (ec) return Refuse(config, "cannot create the data folder " + config.data.string() + ": " + ec.message());
    server::DataFolderLock lock;
    if (std::string problem = lock.Take(config.data); !problem.empty()) return Refuse(config, problem);
    if (std::string problem = server::EnsureSecrets(config); !problem.empty()) return Refuse(config, problem);
    if (config.tls_cert.empty() && !server::IsLoopback(config.bind))
        engine::Log::Warn("serving plain HTTP on " + config.bind +
                          ": configure tls_cert and tls_key for the internet");

    // The network threads inherit this mask, so only sigwait below sees the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    try {
        server::GameServer gameServer(config);
        int port = gameServer.Start();
        engine::Log::Info("brakmoor-server listening on " + config.bind + ":" + std::to_string(port) +
                          (config.tls_cert.empty() ? " (HTTP)" : " (HTTPS)") + ", data in " +
                          config.data.string() +
                          // The address may hold the database password, so only the kind is logged.
                          (config.database.empty() ? "" : ", node " + config.node + " of a PostgreSQL database"));
        int signal = 0;
        sigwait(&stopSignals, &signal);
        engine::Log::Info(std::string("stopping on ") + strsignal(signal));
        gameServer.Stop();
    } catch (const std::exception& e) {
        std::cerr << "brakmoor-server: " << e.what() << std::endl;
        if (config.log != "-") engine::Log::Warn(std::string("brakmoor-server: ") + e.what());
        return 1;
    }
    engine::Log::Info("stopped");
    return 0;
}
