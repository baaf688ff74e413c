/*
 * Tries out the files, folder and address a start depends on, and words the first failure for the
 * operator. Each check returns an empty string when it finds no problem, and CheckBeforeStart runs
 * them in turn: TLS, web folder, port. The port is only probed, so the result holds for that
 * moment and the real bind can still fail.
 */
#include "server/start_checks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace server {
namespace {

std::string CheckReadable(const char* setting, const std::string& file) {
    std::error_code ec;
    // Opening a folder for reading can succeed on Linux, so the stream test below would not catch
    // it.
    if (std::filesystem::is_directory(file, ec)) return "cannot read " + std::string(setting) + " " + file + ": it is a folder";
    std::ifstream in(file);
    if (!in) return "cannot read " + std::string(setting) + " " + file + ": " + std::strerror(errno);
    return "";
}

std::string CheckTls(const ServerConfig& config) {
    if (config.tls_cert.empty()) return "";
    // Both files are opened before OpenSSL sees them, so a missing file gets its system error and
    // not a complaint about PEM contents.
    for (auto [setting, file] : {std::pair{"tls_cert", &config.tls_cert}, std::pair{"tls_key", &config.tls_key}})
        if (std::string problem = CheckReadable(setting, *file); !problem.empty()) return problem;
    std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), SSL_CTX_free);
    if (!context) return "cannot set up TLS";
    if (SSL_CTX_use_certificate_chain_file(context.get(), config.tls_cert.c_str()) != 1)
        return "tls_cert " + config.tls_cert + " holds no PEM certificate chain";
    if (SSL_CTX_use_PrivateKey_file(context.get(), config.tls_key.c_str(), SSL_FILETYPE_PEM) != 1)
        return "tls_key " + config.tls_key + " holds no PEM private key";
    // Both files can be well formed and still not belong together, for example when only the
    // certificate was renewed.
    if (SSL_CTX_check_private_key(context.get()) != 1)
        return "tls_key " + config.tls_key + " is not the key of the certificate in " + config.tls_cert;
    return "";
}

// Binds a socket as the transport will, and lets it go again.
std::string CheckPort(const ServerConfig& config) {
    // inet_pton accepts numeric addresses only, so this one name is translated by hand; messages
    // keep the configured spelling.
    std::string host = config.bind == "localhost" ? "127.0.0.1" : config.bind;
    std::string where = config.bind + ":" + std::to_string(config.port);
    sockaddr_storage address{};
    socklen_t size = 0;
    // Both pointers view the same zeroed storage, which is large enough for either family; the
    // branch that parses sets the family and the size for bind.
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(config.port));
        size = sizeof *v4;
    } else if (inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(config.port));
        size = sizeof *v6;
    } else {
        return "bind expects an IP address, not '" + config.bind + "'";  // ValidateConfig refused it first
    }
    int probe = ::socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return "cannot open a socket for " + where + ": " + std::strerror(errno);
    // With this option, old connections still in TIME_WAIT after a quick restart do not make the
    // port look taken; a program listening on it still does.
    int yes = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // The error is kept here because close may overwrite errno before the switch reads it.
    int failure = ::bind(probe, reinterpret_cast<sockaddr*>(&address), size) == 0 ? 0 : errno;
    ::close(probe);
    switch (failure) {
        case 0:
            return "";
        case EADDRINUSE:
            return "cannot listen on " + where + ": another program holds port " + std::to_string(config.port);
        case EADDRNOTAVAIL:
            return "cannot listen on " + where + ": " + config.bind + " is no address of this machine";
        case EACCES:
            return "cannot listen on " + where + ": ports below 1024 need privileges";
        default:
            return "cannot listen on " + where + ": " + std::strerror(failure);
    }
}

std::string CheckWebFolder(const ServerConfig& config) {
    if (config.web.empty()) return "";
    // With an error code passed in, these calls do not throw; a path that cannot be examined is
    // reported like a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(config.web, ec))
        return "web " + config.web.string() + " is not a folder (build the web game first)";
    if (!std::filesystem::exists(config.web / "index.html", ec))
        return "web " + config.web.string() + " holds no index.html";
    return "";
}

}  // namespace

std::string CheckBeforeStart(const ServerConfig& config) {
    if (std::string problem = CheckTls(config); !problem.empty()) return problem;
    if (std::string problem = CheckWebFolder(config); !problem.empty()) return problem;
    return CheckPort(config);
}

}  // namespace server
