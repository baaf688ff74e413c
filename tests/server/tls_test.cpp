// With a certificate and key configured, the port speaks HTTPS.
#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>

#include "server_fixture.h"

namespace servertest {
namespace {

// A self-signed certificate for 127.0.0.1, written as PEM files.
void WriteSelfSigned(const std::filesystem::path& certFile, const std::filesystem::path& keyFile) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", size_t{2048});
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_sign(cert, key, EVP_sha256());
    FILE* out = std::fopen(certFile.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);
    out = std::fopen(keyFile.c_str(), "w");
    PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(cert);
    EVP_PKEY_free(key);
}

long HttpsStatus(int port, const std::string& path, bool tls) {
    CURL* curl = curl_easy_init();
    std::string url = std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The certificate is the test's own; what is checked here is that the server speaks TLS.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION, +[](char*, size_t size, size_t count, void*) { return size * count; });
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    return status;
}

class TlsTest : public ServerTest {};

TEST_F(TlsTest, CertificateAndKeyTurnTheSamePortIntoHttps) {
    std::filesystem::create_directories(folder);
    WriteSelfSigned(folder / "cert.pem", folder / "key.pem");
    config.tls_cert = (folder / "cert.pem").string();
    config.tls_key = (folder / "key.pem").string();
    StartServer();
    EXPECT_EQ(HttpsStatus(port, "/healthcheck", true), 200);
    EXPECT_EQ(HttpsStatus(port, "/healthcheck", false), 0) << "plain HTTP is not answered on a TLS port";
    EXPECT_EQ(HttpsStatus(port, "/v2/account", true), 401);
}

}  // namespace
}  // namespace servertest
