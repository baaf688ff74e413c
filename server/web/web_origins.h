#pragma once
#include <string>
#include <vector>

#include "server/net/http_transport.h"

namespace server {

// The pages whose scripts may call the server: their own origin (the page the server itself serves)
// and those the operator lists. A browser names the page's origin in every call that could read or
// change something across sites (fetch, XMLHttpRequest, WebSocket); the native game names none.
class WebOrigins {
  public:
    enum class Verdict {
        Native,   // no Origin: the native game or a tool, never a browser's cross-site call
        Allowed,  // the server's own origin or a listed one
        Refused,
    };

    // `listed`: origins as ParseWebOrigins gives them.
    explicit WebOrigins(std::vector<std::string> listed);
    Verdict Judge(const HttpRequest& request) const;

  private:
    std::vector<std::string> listed_;
};

// The comma-separated origins of the web_origins setting, each scheme://host[:port] with http or
// https and nothing after, in lower case; `problem` says what is wrong with the first that is not one.
std::vector<std::string> ParseWebOrigins(const std::string& text, std::string& problem);

}  // namespace server
