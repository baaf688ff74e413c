#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/clock.h"
#include "server/api/api.h"
#include "server/auth/accounts.h"
#include "server/auth/email_codes.h"
#include "server/auth/google_verifier.h"
#include "server/config.h"
#include "server/core/function_registry.h"
#include "server/core/presence.h"
#include "server/net/http_transport.h"
#include "server/net/mailer.h"
#include "server/social/seasons.h"
#include "server/social_services.h"
#include "server/storage/server_database.h"
#include "server/storage/storage.h"
#include "server/web/web_front.h"

namespace server {

// The whole server, wired from its settings: storage, accounts, functions, API and transport.
// The settings must be validated and their secrets filled (EnsureSecrets) before.
class GameServer {
  public:
    // Throws when the database cannot be opened or holds the keys of other nodes.
    explicit GameServer(const ServerConfig& config, const engine::Clock& clock = engine::DefaultClock());
    ~GameServer();

    // Listens; returns the port. Throws when the port cannot be opened.
    int Start();
    // Finishes the requests under way and closes everything; nothing committed is lost.
    void Stop();

    // Further server functions and the socket hook are added here before Start.
    FunctionRegistry& Functions() { return functions_; }
    Api& Routes() { return api_; }
    Storage& Store() { return storage_; }
    Presence& Online() { return presence_; }
    const SeasonCalendar& Seasons() const { return seasons_; }
    SocialServices& Social() { return *social_; }

  private:
    void Housekeeping();

    const engine::Clock& clock_;
    std::unique_ptr<ServerDatabase> database_;
    Storage& storage_;
    std::unique_ptr<Mailer> mailer_;
    Presence presence_;
    SeasonCalendar seasons_;
    GoogleVerifier google_;
    EmailCodes codes_;
    AccountService accounts_;
    FunctionRegistry functions_;
    Api api_;
    WebFront web_;
    HttpTransport transport_;
    std::unique_ptr<SocialServices> social_;

    std::mutex lock_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread housekeeper_;
};

}  // namespace server
