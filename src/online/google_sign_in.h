#pragma once
#include <functional>
#include <string>

#include "online/server_config.h"

namespace online {

// Google sign-in for an ID token issued to the game's OAuth client. The bridge that talks to the
// provider may answer on any thread; its result is queued and runs on the main thread in Pump(), which
// the server client calls once a frame. So every callback of the sign-in flow runs on the main thread,
// never earlier than the frame after the result came.
class GoogleSignIn {
  public:
    using OkFn = std::function<void(const std::string& idToken, const std::string& email)>;
    using FailFn = std::function<void(const std::string& message)>;

    // A client id is configured.
    static bool IsSetUp(const ServerConfig& config);
    // Starts the sign-in and returns at once; exactly one of the callbacks runs later, inside Pump.
    static void SignIn(const ServerConfig& config, OkFn onOk, FailFn onFail);
    // Runs the queued results, in order, outside the queue's lock.
    static void Pump();
    // The bridge's answer, from any thread: an ID token (and the account's e-mail, maybe empty), or
    // none and an error word ("no_account", "cancelled", or a message).
    static void OnResult(OkFn onOk, FailFn onFail, std::string idToken, std::string email, std::string error);
};

}  // namespace online
