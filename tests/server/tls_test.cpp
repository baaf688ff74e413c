// With a certificate and key configured, the port speaks HTTPS.
#include <curl/curl.h>

#include "server_fixture.h"
#include "support/self_signed.h"

namespace servertest {
namespace {

using testsupport::WriteSelfSigned;

// Returns the HTTP status, or 0 when no answer came, be it from a failed handshake or a time-out.
// Client cannot serve here because it builds http addresses only.
long HttpsStatus(int port, const std::string& path, bool tls) {
    CURL* curl = curl_easy_init();
    std::string url = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The certificate is the test's own; what is checked here is that the server speaks TLS.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    // Without a write function libcurl would print the body to standard output. Returning the full
    // size tells it that the data was taken.
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

class TlsTest : public ServerTest {};

TEST_F(TlsTest, CertificateAndKeyTurnTheSamePortIntoHttps) {
    // SetUp only picks the folder's name, so it must be created before the files are written.
    std::filesystem::create_directories(folder);
    WriteSelfSigned(folder / "cert.pem", folder / "key.pem");
    config.tls_cert = (folder / "cert.pem").string();
    config.tls_key = (folder / "key.pem").string();
    StartServer();
    EXPECT_EQ(HttpsStatus(port, "/healthcheck", true), 200);
    EXPECT_EQ(HttpsStatus(port, "/healthcheck", false), 0) << "plain HTTP is not answered on a TLS port";
    // No Authorization is sent, so a 401 shows that the request passed through TLS to the account
    // route.
    EXPECT_EQ(HttpsStatus(port, "/v2/account", true), 401);
}

}  // namespace
}  // namespace servertest
