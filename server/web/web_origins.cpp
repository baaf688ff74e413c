/*
 * Decides whether a request's Origin header may call the server, and turns the operator's
 * comma-separated setting into the list that decision uses. Parsing accepts an entry only when a
 * known scheme is followed by a well-formed host and optional port. Both sides are lowercased
 * before comparison, so judging is plain string equality.
 */
#include "server/web/web_origins.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "engine/text.h"

namespace server {
namespace {

// What follows the scheme: "host" or "host:port", the host a name, an IPv4 address or [an IPv6 one].
std::string_view AuthorityOf(std::string_view origin) {
    // The result is a view into `origin`, so the caller's string must outlive it.
    for (std::string_view scheme : {"http://", "https://"})
        if (origin.substr(0, scheme.size()) == scheme) return origin.substr(scheme.size());
    return {};
}

bool IsAuthority(std::string_view authority) {
    size_t colon = authority.rfind(':');
    // A colon inside brackets is part of an IPv6 address: "[::1]" keeps its last one, while
    // "[::1]:8080" splits off 8080.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        bool digits = std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        // The checks run left to right, so std::stoi sees only one to five digits and cannot
        // throw; 70000 passes them but exceeds 65535.
        if (port.empty() || port.size() > 5 || !digits || std::stoi(std::string(port)) > 65535) return false;
        authority = authority.substr(0, colon);
    }
    if (authority.empty()) return false;
    if (authority.front() == '[')
        return authority.back() == ']' && authority.size() > 2 &&
               std::all_of(authority.begin() + 1, authority.end() - 1, [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
               });
    return std::all_of(authority.begin(), authority.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
    });
}

}  // namespace

std::vector<std::string> ParseWebOrigins(const std::string& text, std::string& problem) {
    std::vector<std::string> origins;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        std::string origin = engine::ToLowerInvariant(engine::Trim(item));
        if (origin.empty()) continue;
        if (!IsAuthority(AuthorityOf(origin))) {
            problem =
                "web_origins expects origins such as https://play.example.com or http://127.0.0.1:8080 "
                "(scheme, host and port only), not '" +
                origin + "'";
            // One bad entry discards those already accepted; `problem` tells this from an empty
            // setting.
            return {};
        }
        origins.push_back(origin);
    }
    return origins;
}

WebOrigins::WebOrigins(std::vector<std::string> listed) : listed_(std::move(listed)) {}

// The page's own origin is the host the browser sent the call to, over either scheme: behind a proxy
// that ends TLS, the server speaks plain HTTP to pages served over HTTPS.
WebOrigins::Verdict WebOrigins::Judge(const HttpRequest& request) const {
    if (request.origin.empty()) return Verdict::Native;
    std::string origin = engine::ToLowerInvariant(request.origin);
    std::string_view authority = AuthorityOf(origin);
    // Ports count here: a page on host:8080 calling host:9090 must be listed.
    if (!authority.empty() && !request.host.empty() && authority == engine::ToLowerInvariant(request.host))
        return Verdict::Allowed;
    // An origin of "null" has no authority and ends up here, where no parsed entry can match it.
    bool listed = std::find(listed_.begin(), listed_.end(), origin) != listed_.end();
    return listed ? Verdict::Allowed : Verdict::Refused;
}

}  // namespace server
