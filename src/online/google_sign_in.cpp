/*
 * Checks that Google sign-in is configured, starts the desktop flow and carries its result back to
 * the game. The flow answers on a helper thread, where OnResult turns the answer into one queued
 * call of onOk or onFail. Pump runs the queued calls on whichever thread calls it, so no result
 * arrives until it is called.
 */
#include "online/google_sign_in.h"

#include <deque>
#include <mutex>

#include "online/google_desktop_flow.h"

namespace online {
namespace {

struct Pending {
    std::mutex lock;
    std::deque<std::function<void()>> actions;
};

Pending& Queue() {
    static Pending pending;
    return pending;
}

void Post(std::function<void()> action) {
    Pending& queue = Queue();
    std::lock_guard guard(queue.lock);
    queue.actions.push_back(std::move(action));
}

}  // namespace

bool GoogleSignIn::IsSetUp(const ServerConfig& config) {
    return !config.GoogleWebClientId.empty();
}

void GoogleSignIn::SignIn(const ServerConfig& config, OkFn onOk, FailFn onFail) {
    if (!IsSetUp(config)) {
        // This failure is reported at once, inside SignIn, and not through Pump.
        if (onFail) onFail("Google sign-in is not set up yet");
        return;
    }
    GoogleDesktopFlow::Start(config, [onOk, onFail](std::string idToken, std::string email, std::string error) {
        OnResult(onOk, onFail, std::move(idToken), std::move(email), std::move(error));
    });
}

void GoogleSignIn::OnResult(OkFn onOk, FailFn onFail, std::string idToken, std::string email,
                            std::string error) {
    // Nothing but the queue is touched on the calling thread.
    if (!idToken.empty()) {
        Post([onOk, idToken = std::move(idToken), email = std::move(email)] {
            if (onOk) onOk(idToken, email);
        });
        return;
    }
    std::string message = error == "no_account" ? "Add a Google account to this phone first (Settings > Accounts)"
                          : error.empty()       ? "Google sign-in failed"
                                                : error;
    Post([onFail, message] {
        if (onFail) onFail(message);
    });
}

void GoogleSignIn::Pump() {
    Pending& queue = Queue();
    for (;;) {
        std::function<void()> action;
        {
            // The lock covers taking the action but not running it: a callback may start another
            // sign-in without deadlock, and actions posted meanwhile still run in this same Pump.
            std::lock_guard guard(queue.lock);
            if (queue.actions.empty()) return;
            action = std::move(queue.actions.front());
            queue.actions.pop_front();
        }
        action();
    }
}

}  // namespace online
