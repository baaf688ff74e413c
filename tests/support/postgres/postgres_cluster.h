#pragma once
// A private PostgreSQL server for tests and benchmarks: a cluster in a temporary folder of its own, on
// a free loopback port, its socket in that folder, run as the `postgres` system user when the program
// runs as root. A test run starts one per test program (see tests/support/postgres/CMakeLists.txt);
// a program run on its own starts its own on first use and stops it when it ends.
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

class PostgresCluster {
  public:
    // What the tests run with: nothing is flushed to disk, as a test's data dies with it.
    static constexpr const char* kTestSettings =
        "-c fsync=off -c synchronous_commit=off -c full_page_writes=off -c shared_buffers=32MB";

    // Starts a new cluster with `settings` (postgres -c options); throws std::runtime_error saying
    // what is missing or what failed. Empty settings keep PostgreSQL's own defaults, which flush every
    // commit to disk.
    static PostgresCluster Start(const std::string& settings = kTestSettings);
    // The cluster whose state file Start's owner wrote (WriteState); throws when there is none.
    static PostgresCluster Attach(const std::filesystem::path& stateFile);

    void WriteState(const std::filesystem::path& stateFile) const;
    // Stops the server and removes its folder.
    void Stop() const;

    // The server's main process, whose children are the connections' processes.
    pid_t ServerPid() const;
    // The cluster's own folder, which the server's user owns and Stop removes.
    const std::filesystem::path& Folder() const { return folder_; }
    // The port it listens on, at the addresses its listen_addresses setting names.
    int Port() const { return port_; }

    // The postgresql:// address of one of the cluster's databases.
    std::string Url(const std::string& database) const;
    // Lets clients from `network` ("10.99.0.0/24") in without a password, as those on loopback are; the
    // cluster listens there when Start's settings name an address of it in listen_addresses.
    void Trust(const std::string& network) const;
    // A new empty database, named after this process; returns its name.
    std::string NewDatabase() const;
    void DropDatabase(const std::string& name) const;
    // Runs SQL on a database; returns the rows, columns joined by '|', NULL as "NULL".
    std::vector<std::string> Query(const std::string& database, const std::string& sql) const;

  private:
    PostgresCluster(std::filesystem::path folder, int port) : folder_(std::move(folder)), port_(port) {}
    std::filesystem::path folder_;
    int port_ = 0;
};

// This program's cluster: the test run's (its state file named by BRAKMOOR_TEST_POSTGRES), or else
// one of the program's own. Throws std::runtime_error when none can be had.
const PostgresCluster& ProgramCluster();

// A database of the program's cluster for one test, dropped at the end.
class TestDatabase {
  public:
    TestDatabase() : name_(ProgramCluster().NewDatabase()) {}
    ~TestDatabase() { ProgramCluster().DropDatabase(name_); }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;
    std::string Url() const { return ProgramCluster().Url(name_); }
    std::vector<std::string> Query(const std::string& sql) const {
        return ProgramCluster().Query(name_, sql);
    }

  private:
    std::string name_;
};

}  // namespace test_support
