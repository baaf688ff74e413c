#include "identity_provider.h"

#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>

#include "engine/base64.h"
#include "engine/json.h"
#include "engine/net/http_client.h"
#include "engine/net/network.h"
#include "engine/regex.h"

namespace onlinetest {
namespace {

// Undoes form encoding: "a%20b+c" becomes "a b c". After an escape the index skips its two hex
// digits; a percent sign with fewer than two characters behind it is copied as it stands.
std::string Decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i] == '+' ? ' ' : text[i];
        }
    }
    return out;
}

// Takes the first parameter of that name, which must follow the start, '?' or '&', so "code" is
// not found inside "xcode=". An absent parameter and an empty one both give "".
std::string Field(const std::string& query, const std::string& name) {
    std::smatch match;
    return std::regex_search(query, match, std::regex("(^|[?&])" + name + "=([^&]*)")) ? Decode(match[2]) : "";
}

// The PKCE transform that turns a verifier into the challenge sent to /auth. The buffer has room
// for the largest digest, so the length written by EVP_Digest (32 bytes here) decides how much is
// encoded.
std::string S256(const std::string& verifier) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return engine::Base64UrlEncode(std::string(reinterpret_cast<char*>(digest), length));
}

// One blocking HTTP exchange on a network of the calling thread's own.
engine::net::HttpReply Fetch(const std::string& url) {
    // The callback writes into the local reply by reference, so Run has to finish before the
    // function returns.
    engine::net::Network network;
    engine::net::HttpRequest request;
    request.url = url;
    engine::net::HttpReply reply;
    engine::net::Send(request, [&](engine::net::HttpReply answer) { reply = std::move(answer); }, network);
    network.Run();
    return reply;
}

// The token address answers pages of any origin, as Google's does: a page's own fetch exchanges its code.
const std::string AnyOrigin = "Access-Control-Allow-Origin: *\r\n";

}  // namespace

IdentityProvider::IdentityProvider(std::string clientId, std::string email, std::string subject)
    : clientId(std::move(clientId)), email(std::move(email)), subject(std::move(subject)) {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, which lets the system pick a free one; getsockname then reads it back
    // for the base address.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    // Started last, because Serve uses the listener as soon as it runs.
    thread = std::thread([this] { Serve(); });
}

// Static like Browse, so the count covers the browsers of every provider in the process.
std::atomic<int> IdentityProvider::browsing{0};

IdentityProvider::~IdentityProvider() {
    // Polls every 10 ms while the accept loop still runs, so a browser under way can get its
    // answers. After 30 s the shutdown goes ahead regardless.
    for (auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         browsing > 0 && std::chrono::steady_clock::now() < giveUp;)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Set before the shutdown, so that when accept returns with an error the loop condition
    // already ends Serve.
    stopping = true;
    ::shutdown(listener, SHUT_RDWR);
    // Serve joins its connection threads before it returns, so after this no thread uses the
    // listener or the members.
    thread.join();
    ::close(listener);
}

void IdentityProvider::Serve() {
    while (!stopping) {
        int client = ::accept(listener, nullptr, nullptr);
        if (client < 0) continue;
        // Each connection on its own thread, with a bound on its silence: a real browser opens
        // connections it may never send on (a preconnect), which must not hold up the next request.
        timeval silence{5, 0};
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &silence, sizeof silence);
        connections.emplace_back([this, client] { ServeOne(client); });
    }
    // A connection that sends nothing delays this by at most its 5 s receive timeout.
    for (std::thread& connection : connections) connection.join();
}

void IdentityProvider::ServeOne(int client) {
    std::string request;
    char chunk[4096];
    // Headers, then as many body bytes as Content-Length says.
    size_t headerEnd = std::string::npos, wanted = 0;
    while (true) {
        ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
        // Zero means the peer closed, a negative value an error or the 5 s of silence. Whatever
        // has arrived by then is still judged below.
        if (n <= 0) break;
        request.append(chunk, static_cast<size_t>(n));
        // Searches everything received so far, so a blank line split between two chunks is found
        // too. Without a Content-Length, wanted stays 0 and the request ends with its headers.
        if (headerEnd == std::string::npos && (headerEnd = request.find("\r\n\r\n")) != std::string::npos) {
            std::smatch match;
            std::string head = request.substr(0, headerEnd);
            if (std::regex_search(head, match, std::regex("[Cc]ontent-[Ll]ength: *([0-9]+)")))
                wanted = std::stoul(match[1]);
        }
        // With headers ending at byte 100 and a Content-Length of 50, reading stops at 154 bytes;
        // the 4 is the blank line's "\r\n\r\n".
        if (headerEnd != std::string::npos && request.size() >= headerEnd + 4 + wanted) break;
    }
    std::smatch line;
    std::string answer = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (std::regex_search(request, line, std::regex("^([A-Z]+) ([^ ]+) HTTP")))
        answer = Answer(line[1], line[2], headerEnd == std::string::npos ? "" : request.substr(headerEnd + 4));
    ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    ::close(client);
}

// Builds the whole response under the lock, since connections on several threads read and replace
// the challenge, nonce and code.
std::string IdentityProvider::Answer(const std::string& method, const std::string& target, const std::string& body) {
    std::lock_guard guard(lock);
    if (method == "GET" && target.starts_with("/auth?")) {
        if (Field(target, "client_id") != clientId || Field(target, "code_challenge_method") != "S256")
            return "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        // A new authorization replaces the stored values, so a code handed out earlier no longer
        // matches.
        challenge = Field(target, "code_challenge");
        nonce = Field(target, "nonce");
        code = "code-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::string back = Field(target, "redirect_uri") + "?code=" + code + "&state=" + Field(target, "state");
        // A redirect, as a real provider sends; its body names the address too, for the desktop tests'
        // browser, which reads no headers.
        return "HTTP/1.1 302 Found\r\nLocation: " + back + "\r\nContent-Length: " + std::to_string(back.size()) +
               "\r\nConnection: close\r\n\r\n" + back;
    }
    if (method == "POST" && target == "/token") {
        const std::string form = "?" + body;
        if (Field(form, "code") != code || S256(Field(form, "code_verifier")) != challenge ||
            Field(form, "client_id") != clientId || Field(form, "grant_type") != "authorization_code") {
            // Counts token mismatches alone; a bad /auth request gets its 400 without being
            // counted.
            ++refusals;
            const std::string refusal = R"({"error":"invalid_grant"})";
            return "HTTP/1.1 400 Bad Request\r\nContent-Type: application/json\r\n" + AnyOrigin +
                   "Content-Length: " +
                   std::to_string(refusal.size()) + "\r\nConnection: close\r\n\r\n" + refusal;
        }
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        // The nonce of the latest authorization goes back inside the token, which ties the token
        // to that request. It expires 3600 s after it was issued.
        engine::Json claims = {{"iss", "https://accounts.google.com"}, {"aud", clientId}, {"sub", subject},
                               {"email", email}, {"email_verified", true}, {"iat", now},
                               {"exp", now + 3600}, {"nonce", nonce}};
        const std::string answer = engine::Json{{"id_token", keys.Sign(claims)}}.dump();
        code.clear();  // single use
        return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n" + AnyOrigin +
               "Content-Length: " + std::to_string(answer.size()) + "\r\nConnection: close\r\n\r\n" + answer;
    }
    return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

// True when both hops succeed: a 302 from the provider, then a 200 from the address in its body.
// If the first fails, the second is not tried. The count spans both fetches, so the destructor
// waits for the whole walk.
bool IdentityProvider::Browse(const std::string& url) {
    ++browsing;
    engine::net::HttpReply authorize = Fetch(url);
    const bool followed = authorize.status == 302 && Fetch(authorize.body).status == 200;
    --browsing;
    return followed;
}

}  // namespace onlinetest
