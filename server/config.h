#pragma once
#include <chrono>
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
    long long threads = 0;  // 0: one per processor the server may use
    std::filesystem::path data;
    // The PostgreSQL database several nodes share (postgresql://...); empty keeps the SQLite file in data.
    std::string database;
    long long database_connections = 16;
    // Seconds a request waits on the shared database or on Redis before it is answered that they
    // cannot be reached; DatabaseTimeout() keeps it below request_timeout.
    long long database_timeout = 5;
    std::string node;  // this node's name among those sharing the database (default: the host name)
    std::string log = "-";  // "-": standard output
    std::string tls_cert;
    std::string tls_key;
    std::string server_key = "defaultkey";
    std::string session_key;  // generated into the secrets file when not set
    std::string refresh_key;
    std::string code_key;
    long long session_lifetime = 3600;
    long long refresh_lifetime = 30 * 86400;
    long long refresh_grace = 10;  // seconds a replaced refresh token still works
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
    // Empty: the day the server first started, as its database recorded it.
    std::string season_start;
    long long core_sector_limit = 50;
    // Friends, the Market and the realtime socket.
    long long friends_max = 100;
    long long market_value_days = 7;
    long long market_period_days = 7;
    long long market_payout_target = 10000;
    long long market_payout_percent = 50;
    long long market_first_percent = 40;
    long long market_second_percent = 25;
    long long market_third_percent = 15;
    long long market_rest_percent = 20;
    long long market_seller_listings = 50;
    long long market_max_quantity = 10000;
    long long socket_message_limit = 64 * 1024;
    long long socket_queue_limit = 1 << 20;
    long long socket_rate = 20;
    long long socket_burst = 40;
    long long socket_idle_timeout = 30;
    long long connections_per_address = 256;
    long long connections_max = 0;  // 0: as many as the descriptor limit leaves room for
    long long email_sends_per_client_hour = 10;
    long long email_sends_per_minute = 60;
    long long email_checks_per_client_hour = 30;
    long long email_checks_per_minute = 300;
    long long email_wrong_tries_per_day = 20;
    long long room_rate = 20;
    long long room_burst = 10;
    // Per client address: room codes tried a minute, and new device accounts an hour.
    long long room_finds_per_address_minute = 30;
    long long device_signups_per_address_hour = 30;
    // Several nodes: the Redis their rooms meet in (empty: rooms stay on this node).
    std::string redis;
    // Browsers: the origins besides the server's own whose pages may call it (comma-separated), the
    // folder of the built web game to serve (empty: none), and the largest file served from it.
    std::string web_origins;
    std::filesystem::path web;
    long long web_file_limit = 64LL << 20;

    // database_timeout, at most a second below request_timeout, so the answer comes before the
    // client's own wait and the server's end of the request run out.
    std::chrono::seconds DatabaseTimeout() const;
    // The default key only serves development on this machine.
    bool UsesDefaultKeyOffLoopback() const;
    std::vector<std::string> GoogleClientIds() const;
    std::vector<std::string> AllowedWebOrigins() const;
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
// An IPv4 or IPv6 address in numbers, or "localhost".
bool IsIpAddress(const std::string& address);

}  // namespace server
