#pragma once
// A real server on a loopback port with its own data folder and clock, and a real HTTP client.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/clock.h"
#include "engine/json.h"
#include "records/server_records.h"
#include "server/config.h"
#include "server/game_server.h"
#include "support/postgres/postgres_cluster.h"

namespace servertest {

// A clock the test moves while the server's threads read it.
class TestClock final : public engine::Clock {
  public:
    engine::TimePoint Now() const override {
        return engine::TimePoint(std::chrono::seconds(seconds_.load()));
    }
    int UtcOffsetMinutes(engine::TimePoint) const override { return 0; }
    void SetUnix(std::int64_t seconds) { seconds_ = seconds; }
    void Advance(std::int64_t seconds) { seconds_ += seconds; }
    std::int64_t Unix() const { return seconds_; }

  private:
    std::atomic<std::int64_t> seconds_{1'780'000'000};
};

struct Reply {
    long status = 0;
    std::string body;
    std::map<std::string, std::string> headers;  // names in lower case; repeated fields joined by ", "
    engine::Json Json() const;
    // The `message` of an error record.
    std::string Message() const;
};

// A keep-alive HTTP/1.1 client over libcurl.
class Client {
  public:
    // `from`: the loopback address to connect from (127.0.0.2, ...), for limits per client address.
    explicit Client(int port, std::string from = "");
    ~Client();
    Reply Post(const std::string& path, const std::string& body, const std::string& authorization);
    Reply Get(const std::string& path, const std::string& authorization);
    // Any method, with further header lines ("Origin: ..."); the path goes out as written, dots and all.
    Reply Send(const std::string& method, const std::string& path, const std::string& body,
               const std::string& authorization, const std::vector<std::string>& headerLines = {});

  private:
    int port_;
    std::string from_;
    void* curl_;
};

std::string Basic(const std::string& key);
std::string Bearer(const std::string& token);
// The payload of an RPC reply, decoded from its JSON string.
engine::Json Payload(const Reply& reply);

// Runs SQL on an SQLite file with a connection of the test's own; returns the rows, columns joined by '|'.
std::vector<std::string> SqliteRows(const std::filesystem::path& file, const std::string& sql);

// Where a server under test keeps its tables.
enum class Backend { Sqlite, Postgres };
std::string BackendName(const ::testing::TestParamInfo<Backend>& info);

class ServerTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // SQLite, unless the suite runs on every backend (OnEveryBackend).
    virtual Backend StorageBackend() const { return Backend::Sqlite; }
    // Settings a test may change before StartServer.
    server::ServerConfig config;
    TestClock clock;
    std::filesystem::path folder;
    std::unique_ptr<server::GameServer> server;
    std::unique_ptr<Client> client;
    int port = 0;

    void StartServer();
    void StopServer();

    Reply AuthDevice(const std::string& deviceId, bool create = true, const std::string& key = "defaultkey");
    // A session for a new device account.
    records::Session NewDeviceSession(const std::string& deviceId);
    Reply Rpc(const std::string& token, const std::string& id, const std::string& payload);
    Reply Account(const std::string& token);
    Reply Email(const std::string& address, const std::string& step, const std::string& code);
    // The code in the newest mail of the outbox, empty when none.
    std::string LastMailedCode();
    int MailCount();
    // Rows of a query on the server's database, whichever backend holds it: columns joined by '|'.
    std::vector<std::string> QueryRows(const std::string& sql);

  private:
    std::unique_ptr<test_support::TestDatabase> postgres_;
};

// A suite whose tests run once per storage backend, from one table of cases: derive it from
// OnEveryBackend<Fixture>, write its tests with TEST_P and list it with BRAKMOOR_ON_EVERY_BACKEND.
template <typename Fixture>
class OnEveryBackend : public Fixture, public ::testing::WithParamInterface<Backend> {
  protected:
    Backend StorageBackend() const override { return this->GetParam(); }
};

#define BRAKMOOR_ON_EVERY_BACKEND(Suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(                                                                              \
        Storage, Suite, ::testing::Values(::servertest::Backend::Sqlite, ::servertest::Backend::Postgres), \
        ::servertest::BackendName)

}  // namespace servertest
