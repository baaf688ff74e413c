#include "server/web/web_front.h"

#include "server/net/error_response.h"

namespace server {
namespace {

// A preflight's answer may be kept this long: a browser asks again after ten minutes at most, so a
// changed setting reaches every page soon.
constexpr const char* kPreflightSeconds = "600";

bool IsPreflight(const HttpRequest& request) {
    return request.method == "OPTIONS" && !request.origin.empty() && !request.preflightMethod.empty();
}

// The game's calls: GET and POST, with the server key or the session in Authorization and JSON bodies.
HttpResponse Preflight() {
    HttpResponse answer{204, "", ""};
    answer.headers = {{"Access-Control-Allow-Methods", "GET, POST"},
                      {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
                      {"Access-Control-Max-Age", kPreflightSeconds}};
    return answer;
}

HttpResponse RefusedOrigin() {
    return ErrorResponse({Code::PermissionDenied, "Origin not allowed"});
}

}  // namespace

bool IsApiPath(const std::string& path) {
    // "/alive" is the games' probe of whether the server is there (Api::AlivePath).
    return path == "/v2" || path.rfind("/v2/", 0) == 0 || path == "/ws" || path == "/healthcheck" ||
           path == "/alive";
}

WebFront::WebFront(HttpHandler& api, WebOrigins origins, std::unique_ptr<StaticFiles> files)
    : api_(api), origins_(std::move(origins)), files_(std::move(files)) {}

// An answer for a page of an allowed origin names that origin; one for any other page names none,
// so its browser keeps the answer from the page. Caches keep the answers of each origin apart.
HttpResponse WebFront::Handle(const HttpRequest& request) {
    WebOrigins::Verdict verdict = origins_.Judge(request);
    HttpResponse answer = verdict == WebOrigins::Verdict::Refused ? RefusedOrigin()
                          : IsPreflight(request)                  ? Preflight()
                                                                  : Route(request);
    answer.headers.emplace_back("Vary", "Origin");
    if (verdict == WebOrigins::Verdict::Allowed)
        answer.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
    return answer;
}

// A browser sends the page's origin with every WebSocket and the server cannot answer under CORS
// there: a page of another origin is refused before the upgrade.
std::variant<std::shared_ptr<SocketSession>, HttpResponse> WebFront::Upgrade(const HttpRequest& request) {
    if (origins_.Judge(request) == WebOrigins::Verdict::Refused) return RefusedOrigin();
    return api_.Upgrade(request);
}

HttpResponse WebFront::Route(const HttpRequest& request) {
    if (files_ && !IsApiPath(request.path)) return files_->Serve(request);
    return api_.Handle(request);
}

}  // namespace server
