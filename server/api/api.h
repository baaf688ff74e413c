#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/auth/accounts.h"
#include "server/core/function_registry.h"
#include "server/net/http_transport.h"

namespace server {

// The REST API in Nakama's wire format: routes, authorisation (server key or session), JSON bodies,
// error records, the server-function wrapping, and the authenticated WebSocket at /ws.
class Api final : public HttpHandler {
  public:
    // Makes the session of an authenticated socket; without one, sockets stay open and ignore messages.
    using SocketHook = std::function<std::shared_ptr<SocketSession>(const Caller& caller)>;

    Api(std::string serverKey, AccountService& accounts, const FunctionRegistry& functions,
        Presence& presence, const engine::Clock& clock);

    HttpResponse Handle(const HttpRequest& request) override;
    std::variant<std::shared_ptr<SocketSession>, HttpResponse> Upgrade(const HttpRequest& request) override;
    // Set before the transport starts.
    void SetSocketHook(SocketHook hook) { socketHook_ = std::move(hook); }

  private:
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
};

// A query parameter, percent-decoded; nullopt when absent.
std::optional<std::string> QueryValue(const std::string& query, const std::string& name);

}  // namespace server
