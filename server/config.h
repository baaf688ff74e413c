#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace server {

// Every setting of the server. Each one can be given in the configuration file as "name = value" or on
// the command line as "--name value"; the command line wins.
struct ServerConfig {
    std::string bind = "127.0.0.1";
    long long port = 7350;
    long long threads = 0;  // 0: one per hardware thread
    std::filesystem::path data;
    std::string log = "-";  // "-": standard output
    std::string tls_cert;
    std::string tls_key;
    std::string server_key = "defaultkey";
    std::string session_key;  // generated into the secrets file when not set
    std::string refresh_key;
    std::string code_key;
    long long session_lifetime = 3600;
    long long refresh_lifetime = 30 * 86400;
    long long body_limit = 1 << 20;
    long long save_limit = 256 * 1024;
    long long idle_timeout = 60;
    long long request_timeout = 15;
    std::string smtp_url;
    std::string smtp_user;
    std::string smtp_password;
    std::string mail_from = "Brakmoor <noreply@localhost>";
    std::string google_client_ids;
    std::string google_jwks_file;
    std::string google_jwks_url;
    std::string season_start = "2026-01-01";
    long long core_sector_limit = 50;

    // The default key only serves development on this machine.
    bool UsesDefaultKeyOffLoopback() const;
    std::vector<std::string> GoogleClientIds() const;
};

// Reads the command line and the file it names. Returns the settings, or the exit status when the
// program should stop (0 after --help, 2 after a bad option or setting, with the reason printed).
struct LoadedConfig {
    std::optional<ServerConfig> config;
    int exitStatus = 0;
};
LoadedConfig LoadConfig(const std::vector<std::string>& args);

// Applies the lines of a configuration file text; returns the first problem, or empty.
std::string ApplyConfigText(ServerConfig& config, const std::string& text);
// Checks that the settings can run a server; returns the problem, or empty.
std::string ValidateConfig(const ServerConfig& config);

bool IsLoopback(const std::string& address);

}  // namespace server
