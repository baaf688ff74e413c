#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/network.h"
#include "engine/routine.h"

namespace engine::net {

// An address the client can reach: "http://host:port/path" or "https://...".
struct Url {
    bool tls = false;
    std::string host;
    std::string port;    // decimal; 80 or 443 when the address names none
    std::string target;  // path and query, "/" at least
    // Nullopt for anything but an http or https address with a host.
    static std::optional<Url> Parse(std::string_view text);
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // The whole exchange, from resolving the host to the last byte of the answer.
    double timeoutSeconds = 10;
};

struct HttpReply {
    // The HTTP status; 0 when no answer arrived (refused, timed out, broken TLS...).
    long status = 0;
    std::string body;
    // The transport's own description of a failure: the library's error text when no answer came
    // ("Connection refused"), "HTTP 404 Not Found" for an answer that is not a success.
    std::string error;
    bool Ok() const { return status >= 200 && status <= 299; }
};

// Answers larger than this are cut off as a failure: nothing the game asks for comes near it.
constexpr std::size_t MaxReplyBytes = 8 << 20;

// Starts a request and returns at once; `done` runs later inside `network`'s Poll() or Run(), on the
// thread that drives it. HTTPS checks the server's certificate and host name against the system's
// certificate store (and a file added with Network::AddCaFile).
void Send(HttpRequest request, std::function<void(HttpReply)> done, Network& network = MainNetwork());

// For routines: `HttpReply reply = co_await Fetch(request);` resumes on the first frame after the answer.
struct HttpAwaiter : UntilAwaiter {
    std::shared_ptr<std::optional<HttpReply>> reply;
    HttpReply await_resume() { return std::move(**reply); }
};
HttpAwaiter Fetch(HttpRequest request, Network& network = MainNetwork());

}  // namespace engine::net
