// What the desktop and the browser HTTP clients share: the address parser and the awaiter.
#include <charconv>

#include "engine/net/http_client.h"

namespace engine::net {

// Cuts the text from the front: scheme, authority up to the first slash or question mark, then
// target. The scheme must be in lower case, as the prefixes are compared exactly.
std::optional<Url> Url::Parse(std::string_view text) {
    Url url;
    if (text.starts_with("https://")) {
        url.tls = true;
        text.remove_prefix(8);
    } else if (text.starts_with("http://")) {
        text.remove_prefix(7);
    } else {
        return std::nullopt;
    }
    const size_t slash = text.find_first_of("/?");
    std::string_view authority = text.substr(0, slash);
    url.target = slash == std::string_view::npos ? "/" : std::string(text.substr(slash));
    if (url.target.front() == '?') url.target.insert(0, "/");
    if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user names in addresses
    std::string_view port;
    if (authority.starts_with("[")) {  // [::1]:7350
        const size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        url.host = std::string(authority.substr(1, close - 1));
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(":")) return std::nullopt;
        if (!rest.empty()) port = rest.substr(1);
    } else {
        // With no colon, rfind gives npos and substr then takes the whole authority as the host.
        const size_t colon = authority.rfind(':');
        url.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (url.host.empty()) return std::nullopt;
    // Also reached by "host:", whose port is empty after the colon.
    if (port.empty()) {
        url.port = url.tls ? "443" : "80";
    } else {
        int number = 0;
        auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // The end check refuses trailing characters, as in "80x".
        if (ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
            return std::nullopt;
        // Written back from the number, so "0443" becomes "443" and matches the clients'
        // default-port comparison and the pool key.
        url.port = std::to_string(number);
    }
    return url;
}

HttpAwaiter Fetch(HttpRequest request, Network& network) {
    // The callback and the awaiter share this slot, so an answer still has somewhere to go if the
    // awaiter is destroyed first.
    auto reply = std::make_shared<std::optional<HttpReply>>();
    Send(std::move(request), [reply](HttpReply answer) { *reply = std::move(answer); }, network);
    HttpAwaiter awaiter{{[reply] { return reply->has_value(); }}, reply};
    return awaiter;
}

}  // namespace engine::net
