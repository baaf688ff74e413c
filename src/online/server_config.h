#pragma once
#include <string>
#include <string_view>

#include "engine/key_value_store.h"

namespace online {

// What the command line says about the server: `--server URL` and `--offline`.
struct ServerOverrides {
    std::string url;
    bool offline = false;
};

// Where the game server lives and how the game introduces itself to it. The values start as the build's
// settings; on the desktop an entry of the settings store overrides them, and `brakmoor --server URL`
// overrides both.
struct ServerConfig {
    std::string Host;
    int Port = 443;
    // The server's client key: the user name of the Basic authorisation of calls without a session.
    std::string ServerKey;
    bool UseSsl = true;
    // A PEM file of certificates trusted besides the system's store (a self-hosted server's own).
    std::string CaFile;
    // Contact no server at all (`--offline`): every request fails at once as unreachable.
    bool Offline = false;

    // Google sign-in through the system browser: the OAuth client of the game and the provider's
    // authorization and token addresses. An empty client id means Google sign-in is not set up.
    std::string GoogleWebClientId;
    std::string GoogleClientSecret;  // installed-app clients have one; it is not a secret by design
    std::string GoogleAuthUrl = "https://accounts.google.com/o/oauth2/v2/auth";
    std::string GoogleTokenUrl = "https://oauth2.googleapis.com/token";

    // Stored-preference keys of the overrides.
    static constexpr const char* ServerUrlKey = "bm_server_url";
    static constexpr const char* ServerKeyKey = "bm_server_key";
    static constexpr const char* CaFileKey = "bm_server_ca_file";
    static constexpr const char* GoogleClientIdKey = "bm_google_client_id";
    static constexpr const char* GoogleClientSecretKey = "bm_google_client_secret";
    static constexpr const char* GoogleAuthUrlKey = "bm_google_auth_url";
    static constexpr const char* GoogleTokenUrlKey = "bm_google_token_url";

    // "https://" or "http://" + Host + ":" + Port, no trailing slash; every path is appended to it.
    std::string BaseUrl() const;
    // The same for the realtime socket: "wss://" or "ws://".
    std::string SocketUrl() const;
    // "Basic " + Base64 of ServerKey + ":" (the key as user name, an empty password).
    std::string Basic() const;
    // The server is on this machine (a local brakmoor-server can be started for it).
    bool IsLocal() const;

    // Takes "https://host:port" or "http://host:port" (no path); false with the reason otherwise.
    bool SetServerUrl(std::string_view url, std::string& error);

    // The build's settings.
    static ServerConfig Build();
    // The build's settings with the store's entries over them, then the command line's. False with the
    // reason when an entry or the URL is not usable.
    static bool Resolve(const engine::KeyValueStore& store, const ServerOverrides& overrides,
                        ServerConfig& config, std::string& error);
};

}  // namespace online
