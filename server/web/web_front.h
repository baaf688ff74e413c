#pragma once
#include <memory>

#include "server/net/http_transport.h"
#include "server/web/static_files.h"
#include "server/web/web_origins.h"

namespace server {

// What a browser needs in front of the API: calls from pages of other origins answered under CORS
// (listed origins only; the rest refused before the API sees them), their preflights, the same check
// on WebSocket upgrades, and the web game's own files on the paths the API does not use.
class WebFront final : public HttpHandler {
  public:
    // Without `files`, every request goes to `api`, as it always did.
    WebFront(HttpHandler& api, WebOrigins origins, std::unique_ptr<StaticFiles> files);

    HttpResponse Handle(const HttpRequest& request) override;
    std::variant<std::shared_ptr<SocketSession>, HttpResponse> Upgrade(const HttpRequest& request) override;

  private:
    HttpResponse Route(const HttpRequest& request);

    HttpHandler& api_;
    WebOrigins origins_;
    std::unique_ptr<StaticFiles> files_;
};

// Paths the API answers, whatever the web folder holds.
bool IsApiPath(const std::string& path);

}  // namespace server
