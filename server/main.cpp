#include <signal.h>

#include <cstring>
#include <iostream>

#include "engine/log.h"
#include "server/config.h"
#include "server/game_server.h"
#include "server/secrets.h"

namespace {

void SetUpLog(const std::string& log) {
    // engine::Log writes to standard error; the server's log belongs on standard output (or a file).
    engine::Log::SetFile(log == "-" ? "/dev/stdout" : log);
    engine::Log::SetQuiet(true);
}

}  // namespace

int main(int argc, char** argv) {
    auto loaded = server::LoadConfig(std::vector<std::string>(argv + 1, argv + argc));
    if (!loaded.config) return loaded.exitStatus;
    server::ServerConfig config = *loaded.config;
    SetUpLog(config.log);
    if (std::string error = server::EnsureSecrets(config); !error.empty()) {
        engine::Log::Warn(error);
        return 1;
    }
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
        engine::Log::Warn(std::string("brakmoor-server: ") + e.what());
        return 1;
    }
    engine::Log::Info("stopped");
    return 0;
}
