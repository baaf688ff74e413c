#pragma once
#include <optional>
#include <string>

namespace server {

// libcurl's process-wide set-up, done once before the first transfer.
void InitCurlOnce();
// The body of a GET answered 200 (HTTPS verified), with the max-age of its Cache-Control; nullopt on failure.
struct Fetched {
    std::string body;
    long maxAgeSeconds = 0;
};
std::optional<Fetched> FetchUrl(const std::string& url);

}  // namespace server
