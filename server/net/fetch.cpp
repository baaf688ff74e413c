/*
 * Makes one blocking GET through libcurl and returns the body with its cache age. Callbacks fill a
 * local Fetched as data arrives, and it is handed out only after a complete transfer with status
 * 200; other outcomes are logged.
 */
#include "server/net/fetch.h"

#include <curl/curl.h>

#include "engine/log.h"
#include "engine/text.h"

namespace server {

void InitCurlOnce() {
    // A local static is initialised once even when several threads arrive together; the others
    // wait until it is done.
    static const bool done = (curl_global_init(CURL_GLOBAL_DEFAULT), true);
    (void)done;
}

std::optional<Fetched> FetchUrl(const std::string& url) {
    InitCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) return std::nullopt;
    Fetched out;
    auto write = [](char* data, size_t size, size_t count, void* user) -> size_t {
        static_cast<std::string*>(user)->append(data, size * count);
        // Returning any other count would make libcurl abort the transfer.
        return size * count;
    };
    auto header = [](char* data, size_t size, size_t count, void* user) -> size_t {
        std::string line = engine::ToLowerInvariant(std::string(data, size * count));
        // The line is already lowercase, so "Cache-Control: public, max-age=3600" matches; the
        // number starts 8 characters after the find and strtol stops behind it, giving 3600.
        if (size_t at = line.find("max-age=");
            line.rfind("cache-control:", 0) == 0 && at != std::string::npos)
            *static_cast<long*>(user) = std::strtol(line.c_str() + at + 8, nullptr, 10);
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The plus turns the lambda into a plain function pointer, which a variadic call needs.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &out.maxAgeSeconds);
    // A Google sign-in waits for this inside the game's own 10 s request, so it must end well before.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 5L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, 1L << 20);
    CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl reports success for a 404 too, so the status is tested as well. Redirects are not
    // followed and fail here.
    if (rc != CURLE_OK || status != 200) {
        engine::Log::Warn(
            "fetching " + url + " failed: " +
            (rc != CURLE_OK ? std::string(curl_easy_strerror(rc)) : "status " + std::to_string(status)));
        return std::nullopt;
    }
    return out;
}

}  // namespace server
