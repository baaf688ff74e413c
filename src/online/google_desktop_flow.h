#pragma once
#include <functional>
#include <string>

#include "online/server_config.h"

namespace online {

// Google's sign-in for installed apps, as a desktop does it: the system browser opens the provider's
// authorization page (PKCE with S256, a state value and a nonce), the provider sends the browser back to
// a listener on a loopback port, and the code it brings is exchanged at the token address for an ID
// token. All of it runs on a helper thread, which hands its one result to `done`.
class GoogleDesktopFlow {
  public:
    using ResultFn = std::function<void(std::string idToken, std::string email, std::string error)>;

    // How the browser is opened; by default `xdg-open URL` (no shell). Tests put their own user agent here.
    static std::function<bool(const std::string& url)> OpenBrowser;
    // How long the listener waits for the browser to come back.
    static double WaitSeconds;

    // Starts a sign-in; a flow still waiting is given up ("cancelled").
    static void Start(const ServerConfig& config, ResultFn done);
    // Gives up a waiting flow and waits for its thread (the program's end).
    static void StopAll();
};

}  // namespace online
