#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/auth/accounts.h"
#include "server/core/function_registry.h"
#include "server/core/throttled_warning.h"
#include "server/net/http_transport.h"

namespace server {

// The REST API in Nakama's wire format: routes, authorisation (server key or session), JSON bodies,
// error records, the server-function wrapping, and the authenticated WebSocket at /ws.
class Api final : public HttpHandler {
  public:
    // Makes the session of an authenticated socket; without one, sockets stay open and ignore messages.
    using SocketHook = std::function<std::shared_ptr<SocketSession>(const Caller& caller)>;
    // The parts a node cannot serve without (the database, Redis), each with whether it answers now.
    struct PartHealth {
        std::string part;
        bool up = false;
    };
    using HealthProbe = std::function<std::vector<PartHealth>()>;

    // Answered by the node alone, whatever the state of the parts behind it.
    static constexpr const char* AlivePath = "/alive";

    Api(std::string serverKey, AccountService& accounts, const FunctionRegistry& functions,
        Presence& presence, const engine::Clock& clock);

    HttpResponse Handle(const HttpRequest& request) override;
    std::variant<std::shared_ptr<SocketSession>, HttpResponse> Upgrade(const HttpRequest& request) override;
    // Set before the transport starts.
    void SetSocketHook(SocketHook hook) { socketHook_ = std::move(hook); }
    // Set before the transport starts; without one the health check answers that the node is up.
    void SetHealthProbe(HealthProbe probe) { healthProbe_ = std::move(probe); }

  private:
    HttpResponse Route(const HttpRequest& request);
    std::variant<std::shared_ptr<SocketSession>, HttpResponse> Open(const HttpRequest& request);
    // 200 when every part answers, else 503 naming the part that does not, so a load balancer takes
    // the node out until it is back.
    HttpResponse Health() const;
    // The answer to a request the database could not serve, and its cause to the log.
    HttpResponse Unavailable(const std::exception& cause);
    HttpResponse Full(const std::exception& cause);
    HttpResponse WithServerKey(const HttpRequest& request);
    HttpResponse WithSession(const HttpRequest& request, const Caller& caller);
    HttpResponse CallFunction(const std::string& id, const HttpRequest& request, const Caller& caller);
    bool ServerKeyMatches(const std::string& authorization) const;

    std::string serverKey_;
    AccountService& accounts_;
    const FunctionRegistry& functions_;
    Presence& presence_;
    const engine::Clock& clock_;
    SocketHook socketHook_;
    HealthProbe healthProbe_;
    ThrottledWarning unavailableWarning_;
    ThrottledWarning fullWarning_;
};

// A query parameter, percent-decoded; nullopt when absent.
std::optional<std::string> QueryValue(const std::string& query, const std::string& name);

}  // namespace server
