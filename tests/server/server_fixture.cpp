/*
 * Runs a real game server inside the test process, on a loopback port and a fresh data folder, and
 * talks to it through libcurl. SetUp only fills the config; a test may change it before
 * StartServer builds the server and the client. The request helpers go through that client, so
 * they need a started server. A Reply whose status is 0 means the transfer failed. Rows and mails
 * are read around the server, from its database and its outbox folder.
 */
#include "server_fixture.h"

#include <curl/curl.h>
#include <sqlite3.h>

#include <fstream>
#include <sstream>

#include "engine/base64.h"
#include "engine/log.h"
#include "engine/regex.h"
#include "engine/text.h"
#include "server/secrets.h"

namespace servertest {
namespace fs = std::filesystem;

// When the body yields no object an empty one stands in, so Message and Payload fall back to their
// empty defaults.
engine::Json Reply::Json() const {
    return engine::ParseObject(body).value_or(engine::Json::object());
}

std::string Reply::Message() const {
    return Json().value("message", "");
}

// One curl handle lasts as long as the client, which lets libcurl reuse the connection. Options
// stay set from one request to the next, so Send must set again whatever an earlier request may
// have changed.
Client::Client(int port, std::string from) : port_(port), from_(std::move(from)), curl_(curl_easy_init()) {}
Client::~Client() {
    curl_easy_cleanup(static_cast<CURL*>(curl_));
}

Reply Client::Post(const std::string& path, const std::string& body, const std::string& authorization) {
    return Send("POST", path, body, authorization);
}

Reply Client::Get(const std::string& path, const std::string& authorization) {
    return Send("GET", path, "", authorization);
}

Reply Client::Send(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& authorization, const std::vector<std::string>& headerLines) {
    CURL* curl = static_cast<CURL*>(curl_);
    Reply reply;
    std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    // A name with nothing after the colon makes libcurl leave that header out; otherwise a larger
    // POST could wait for a 100 Continue.
    headers = curl_slist_append(headers, "Expect:");
    if (!authorization.empty())
        headers = curl_slist_append(headers, ("Authorization: " + authorization).c_str());
    for (const std::string& line : headerLines) headers = curl_slist_append(headers, line.c_str());
    // The body may come in several pieces, hence the append. Returning a count other than the one
    // given makes libcurl break off the transfer.
    auto write = [](char* data, size_t size, size_t count, void* user) -> size_t {
        static_cast<std::string*>(user)->append(data, size * count);
        return size * count;
    };
    auto header = [](char* data, size_t size, size_t count, void* user) -> size_t {
        std::string line(data, size * count);
        // A field sent on several lines reads as one list, as HTTP means it.
        if (size_t colon = line.find(':'); colon != std::string::npos) {
            // Vary: Origin followed by Vary: Accept ends up under "vary" as "Origin, Accept". The
            // status line and the closing blank line have no colon and never get here.
            std::string& value =
                (*static_cast<std::map<std::string, std::string>*>(user))[engine::ToLowerInvariant(line.substr(0, colon))];
            value += (value.empty() ? "" : ", ") + engine::Trim(line.substr(colon + 1));
        }
        return size * count;
    };
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // The plus turns the lambda into a plain function pointer, which a variadic call such as
    // curl_easy_setopt needs.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, +header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    if (!from_.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, ("host!" + from_).c_str());
    // Set on every request and before the method is chosen, so that a HEAD does not carry over to
    // the next one. The null below likewise drops an earlier custom verb.
    curl_easy_setopt(curl, CURLOPT_NOBODY, method == "HEAD" ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method == "GET" || method == "POST" || method == "HEAD" ? nullptr : method.c_str());
    if (method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer, so body must outlive the transfer. The explicit size
        // lets it hold zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    } else if (method != "HEAD") {
        // Switches the handle back after a POST. A method such as DELETE goes out as a GET with
        // its verb replaced, without the body.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    // Only now may the list go: the handle uses it during the transfer without a copy of its own.
    curl_slist_free_all(headers);
    return reply;
}

std::string Basic(const std::string& key) {
    return "Basic " + engine::Base64Encode(key + ":");
}
std::string Bearer(const std::string& token) {
    return "Bearer " + token;
}

// Parses twice, because the payload is JSON inside a JSON string: {"payload":"{\"a\":1}"} gives
// {"a":1}.
engine::Json Payload(const Reply& reply) {
    std::string payload = reply.Json().value("payload", "");
    return engine::ParseObject(payload).value_or(engine::Json::object());
}

void ServerTest::SetUp() {
    engine::Log::SetQuiet(true);
    // The process id and the test's name keep test processes running side by side out of each
    // other's folders.
    folder = fs::temp_directory_path() / ("brakmoor-server-test-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    config.port = 0;
    config.threads = 2;
    config.data = folder / "data";
    config.season_start = "2026-01-01";
    config.device_signups_per_address_hour = 1'000'000;  // every test's players sign up from loopback
    if (StorageBackend() == Backend::Postgres) {
        try {
            postgres_ = std::make_unique<test_support::TestDatabase>();
        } catch (const std::exception& e) {
            // A fatal failure in SetUp skips the test's body, but TearDown still runs, so it has
            // to cope with a server and a database that were never made.
            FAIL() << e.what();
        }
        config.database = postgres_->Url();
        config.database_connections = 4;
        // Nodes of a shared database are given their keys.
        config.session_key = "test-session-key";
        config.refresh_key = "test-refresh-key";
        config.code_key = "test-code-key";
    }
}

// The server stops first, as it still uses the database and the folder removed after it.
void ServerTest::TearDown() {
    StopServer();
    postgres_.reset();
    fs::remove_all(folder);
}

std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Postgres ? "PostgreSQL" : "SQLite";
}

// A row of 7 and an SQL NULL reads "7|NULL", the same as if the second column held that word. A
// missing file is created empty by sqlite3_open, so a wrong name shows up as a missing table.
std::vector<std::string> SqliteRows(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    std::vector<std::string> rows;
    char* error = nullptr;
    sqlite3_exec(
        db, sql.c_str(),
        [](void* out, int n, char** values, char**) {
            std::string row;
            for (int i = 0; i < n; ++i) {
                if (i) row += '|';
                row += values[i] ? values[i] : "NULL";
            }
            static_cast<std::vector<std::string>*>(out)->push_back(row);
            return 0;
        },
        &rows, &error);
    EXPECT_EQ(error, nullptr) << error;
    sqlite3_free(error);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> ServerTest::QueryRows(const std::string& sql) {
    if (postgres_) return postgres_->Query(sql);
    return SqliteRows(config.data / "brakmoor.db", sql);
}

// The config must pass both checks before the server is built from it. Port 0 lets the system
// pick, so the client is made last, with the port Start returns. After StopServer this can run
// again on the same data folder.
void ServerTest::StartServer() {
    ASSERT_EQ(server::ValidateConfig(config), "");
    ASSERT_EQ(server::EnsureSecrets(config), "");
    server = std::make_unique<server::GameServer>(config, clock);
    port = server->Start();
    client = std::make_unique<Client>(port);
}

// Drops the client's kept connection before the server stops. A second call finds null pointers
// and does nothing, so a test may stop the server itself before TearDown.
void ServerTest::StopServer() {
    client.reset();
    if (server) server->Stop();
    server.reset();
}

Reply ServerTest::AuthDevice(const std::string& deviceId, bool create, const std::string& key) {
    records::AuthBody body{deviceId};
    return client->Post(std::string("/v2/account/authenticate/device?create=") + (create ? "true" : "false"),
                        records::ToJsonText(body), Basic(key));
}

records::Session ServerTest::NewDeviceSession(const std::string& deviceId) {
    Reply reply = AuthDevice(deviceId);
    EXPECT_EQ(reply.status, 200) << reply.body;
    return records::FromJsonText<records::Session>(reply.body).value_or(records::Session{});
}

// Wraps the payload in a JSON string, the form Payload unwraps from a reply: {"a":1} is sent as
// "{\"a\":1}".
Reply ServerTest::Rpc(const std::string& token, const std::string& id, const std::string& payload) {
    return client->Post("/v2/rpc/" + id, engine::Json(payload).dump(), Bearer(token));
}

Reply ServerTest::Account(const std::string& token) {
    return client->Get("/v2/account", Bearer(token));
}

Reply ServerTest::Email(const std::string& address, const std::string& step, const std::string& code) {
    records::EmailAuthBody body{"em:" + address, {step, code}};
    return client->Post("/v2/account/authenticate/custom?create=true", records::ToJsonText(body),
                        Basic("defaultkey"));
}

// Newest means the greatest file name, not the latest file time, so the names must sort in the
// order the mails were written. A missing outbox gives an empty string.
std::string ServerTest::LastMailedCode() {
    fs::path newest;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(config.data / "outbox", ec))
        if (newest.empty() || entry.path().filename() > newest.filename()) newest = entry.path();
    if (newest.empty()) return "";
    std::ifstream in(newest);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch match;
    std::string mail = text.str();
    return std::regex_search(mail, match, std::regex("code is ([0-9]{6})")) ? match[1].str() : "";
}

int ServerTest::MailCount() {
    int count = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(config.data / "outbox", ec); !ec && it != fs::directory_iterator();
         ++it)
        ++count;
    return count;
}

}  // namespace servertest
