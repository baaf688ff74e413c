/*
 * Turns server addresses into host, port and scheme and back into the base URLs and the
 * authorisation header that requests use. Resolve is the way in for a running game: it starts from
 * Build, lays non-empty store entries over that, then the command line's address. Each address,
 * compiled in or overriding, goes through SetServerUrl, which changes the config only once the
 * whole text has passed.
 */
#include "online/server_config.h"

#include <charconv>

#include "engine/base64.h"

// The build's deployment values; CMake sets them (see this folder's CMakeLists.txt).
#ifndef BRAKMOOR_SERVER_URL
#define BRAKMOOR_SERVER_URL "http://127.0.0.1:7350"
#endif
#ifndef BRAKMOOR_SERVER_KEY
#define BRAKMOOR_SERVER_KEY "defaultkey"
#endif
#ifndef BRAKMOOR_GOOGLE_CLIENT_ID
#define BRAKMOOR_GOOGLE_CLIENT_ID ""
#endif

namespace online {

std::string ServerConfig::BaseUrl() const {
    const bool ipv6 = Host.find(':') != std::string::npos;
    return std::string(UseSsl ? "https://" : "http://") + (ipv6 ? "[" + Host + "]" : Host) + ":" +
           std::to_string(Port);
}

std::string ServerConfig::SocketUrl() const {
    std::string base = BaseUrl();
    return (UseSsl ? "wss" : "ws") + base.substr(base.find(':'));
}

std::string ServerConfig::Basic() const {
    return "Basic " + engine::Base64Encode(ServerKey + ":");
}

bool ServerConfig::IsLocal() const {
    return Host == "127.0.0.1" || Host == "localhost" || Host == "::1" || Host.starts_with("127.");
}

bool ServerConfig::SetServerUrl(std::string_view url, std::string& error) {
    std::string_view rest = url;
    bool ssl = false;
    if (rest.starts_with("https://")) {
        ssl = true;
        rest.remove_prefix(8);
    } else if (rest.starts_with("http://")) {
        rest.remove_prefix(7);
    } else {
        error = "the server address must start with https:// or http://, not '" + std::string(url) + "'";
        return false;
    }
    if (rest.ends_with("/")) rest.remove_suffix(1);
    std::string host;
    std::string_view port;
    if (rest.starts_with("[")) {
        const size_t close = rest.find(']');
        if (close != std::string_view::npos) {
            // An IPv6 host is kept without its brackets. Text after the bracket other than a port
            // clears the host, and a missing bracket leaves it empty, so both are refused below.
            host = std::string(rest.substr(1, close - 1));
            if (rest.substr(close + 1).starts_with(":")) port = rest.substr(close + 2);
            else if (close + 1 != rest.size()) host.clear();
        }
    } else {
        const size_t colon = rest.rfind(':');
        host = std::string(rest.substr(0, colon));
        if (colon != std::string_view::npos) port = rest.substr(colon + 1);
    }
    // The scheme's usual port stands when none is written. Text such as "7350x", or a number too
    // big for an int, becomes 0 and fails the range check.
    int number = ssl ? 443 : 80;
    if (!port.empty()) {
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        if (ec != std::errc() || end != port.data() + port.size()) number = 0;
    }
    // A path, query or user name left in the host is caught by these characters, since nothing
    // above strips them.
    const bool hostOk = !host.empty() && host.find_first_of("/?#@ ") == std::string::npos;
    if (!hostOk || number < 1 || number > 65535) {
        error = "the server address must look like https://host:port or http://host:port, not '" +
                std::string(url) + "'";
        return false;
    }
    Host = host;
    Port = number;
    UseSsl = ssl;
    return true;
}

ServerConfig ServerConfig::Build() {
    ServerConfig config;
    std::string ignored;
    config.SetServerUrl(BRAKMOOR_SERVER_URL, ignored);
    config.ServerKey = BRAKMOOR_SERVER_KEY;
    config.GoogleWebClientId = BRAKMOOR_GOOGLE_CLIENT_ID;
    return config;
}

bool ServerConfig::Resolve(const engine::KeyValueStore& store, const ServerOverrides& overrides,
                           ServerConfig& config, std::string& error) {
    config = Build();
    config.Offline = overrides.offline;
    // An empty entry counts as absent, so the store can replace a build value but cannot blank it.
    auto take = [&store](const char* key, std::string& field) {
        if (std::string value = store.GetString(key); !value.empty()) field = value;
    };
    take(ServerKeyKey, config.ServerKey);
    take(CaFileKey, config.CaFile);
    take(GoogleClientIdKey, config.GoogleWebClientId);
    take(GoogleClientSecretKey, config.GoogleClientSecret);
    take(GoogleAuthUrlKey, config.GoogleAuthUrl);
    take(GoogleTokenUrlKey, config.GoogleTokenUrl);
    if (std::string stored = store.GetString(ServerUrlKey); !stored.empty()) {
        if (!config.SetServerUrl(stored, error)) {
            error = "settings entry " + std::string(ServerUrlKey) + ": " + error;
            return false;
        }
    }
    if (!overrides.url.empty() && !config.SetServerUrl(overrides.url, error)) return false;
    return true;
}

}  // namespace online
