#pragma once
// A small identity provider of the tests' own on loopback, shaped like Google's for installed apps: an
// authorization address that sends the browser back with a code, a token address that checks the PKCE
// verifier and answers with an RS256 ID token, and the JWKS the server under test trusts.
#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/google_keys.h"

namespace onlinetest {

class IdentityProvider {
  public:
    IdentityProvider(std::string clientId, std::string email, std::string subject);
    ~IdentityProvider();

    std::string AuthUrl() const { return base + "/auth"; }
    std::string TokenUrl() const { return base + "/token"; }
    void WriteJwks(const std::filesystem::path& file) const { keys.WriteJwks(file); }
    // Token requests refused so far (a wrong code or verifier).
    int Refusals() const { return refusals; }
    // The browser: follows the authorization address to the game's loopback listener. The game starts it
    // on a thread that nobody joins, as it would a real browser, so the provider's end waits for it: a
    // browser still fetching at the program's exit would read TLS settings that the exit frees.
    static bool Browse(const std::string& url);

  private:
    void Serve();
    void ServeOne(int client);
    std::string Answer(const std::string& method, const std::string& target, const std::string& body);

    std::string clientId, email, subject;
    servertest::GoogleKeys keys;
    int listener = -1;
    std::string base;
    std::atomic<bool> stopping{false};
    std::atomic<int> refusals{0};
    std::mutex lock;
    std::string challenge, nonce, code;
    std::thread thread;
    std::vector<std::thread> connections;  // the accepting thread's alone
    static std::atomic<int> browsing;
};

}  // namespace onlinetest
