/*
 * Creates, reaches and tears down a throwaway PostgreSQL cluster by running initdb and pg_ctl as
 * child processes and talking to the server through libpq. A cluster object holds just a folder
 * and a port, so the state file can carry it from the process that starts the server to others
 * that attach. The SQL helpers go through Query, which opens a connection of its own per call over
 * the socket in the cluster's folder. ProgramCluster picks the shared or an own cluster on first
 * use and keeps that choice until the program ends.
 */
#include "support/postgres/postgres_cluster.h"

#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/free_port.h"

namespace test_support {
namespace fs = std::filesystem;

namespace {

fs::path Binaries() {
    const char* bin = std::getenv("BRAKMOOR_POSTGRES_BIN");
    return bin && *bin ? fs::path(bin) : fs::path("/usr/lib/postgresql/15/bin");
}

// The system user the server runs as when this program runs as root (PostgreSQL refuses root).
std::optional<passwd> ServerUser() {
    // Without root there is no user to switch to: the tools then run as the current user, who
    // already owns the folder.
    if (::geteuid() != 0) return std::nullopt;
    passwd* user = ::getpwnam("postgres");
    if (!user)
        throw std::runtime_error(
            "the tests run as root but there is no 'postgres' system user to run PostgreSQL as: install "
            "the postgresql package (tools/setup.sh does)");
    return *user;
}

// Runs a PostgreSQL program (as the server user when needed) with its output in `log`; throws when
// it fails.
void RunTool(const std::string& tool, std::vector<std::string> args, const fs::path& log) {
    std::vector<std::string> command;
    // The "--" ends runuser's own options, so that arguments such as -D reach the PostgreSQL tool.
    if (ServerUser()) command = {"runuser", "-u", "postgres", "--"};
    command.push_back((Binaries() / tool).string());
    command.insert(command.end(), args.begin(), args.end());
    pid_t child = ::fork();
    if (child == 0) {
        // Opened before runuser changes user, so the log needs no write permission for postgres.
        // Appending keeps the output of earlier attempts, which the error text below then
        // includes.
        FILE* out = std::fopen(log.c_str(), "a");
        if (out) {
            ::dup2(fileno(out), 1);
            ::dup2(fileno(out), 2);
        }
        // The pointers lead into `command`, which stays alive until execvp replaces the process;
        // execvp needs the closing null.
        std::vector<char*> argv;
        for (std::string& part : command) argv.push_back(part.data());
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A program that could not be executed ends up here too, as exit status 127.
    if (child < 0 || ::waitpid(child, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        throw std::runtime_error(tool + " failed for the test PostgreSQL cluster:\n" + text);
    }
}

int FreePort() {
    const int port = FreeLoopbackPort();
    if (port == 0) throw std::runtime_error("no free loopback port for the test PostgreSQL cluster");
    return port;
}

struct Connection {
    explicit Connection(const std::string& url) : conn(PQconnectdb(url.c_str())) {
        if (PQstatus(conn) != CONNECTION_OK)
            throw std::runtime_error(std::string("cannot reach the test PostgreSQL cluster: ") +
                                     PQerrorMessage(conn));
    }
    ~Connection() { PQfinish(conn); }
    PGconn* conn;
};

}  // namespace

PostgresCluster PostgresCluster::Start(const std::string& settings) {
    if (!fs::exists(Binaries() / "initdb") || !fs::exists(Binaries() / "pg_ctl"))
        throw std::runtime_error("PostgreSQL 15 is not installed (no " + (Binaries() / "initdb").string() +
                                 "): ./test installs it, or run tools/setup.sh as root");
    // mkdtemp replaces the X's in place, hence a mutable string rather than a path.
    std::string pattern = (fs::temp_directory_path() / "brakmoor-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the test PostgreSQL cluster");
    fs::path folder = pattern;
    // mkdtemp gives access to the creator alone; under root, initdb runs as postgres and could not
    // write there without the change of owner.
    if (auto user = ServerUser()) {
        if (::chown(folder.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot give " + folder.string() + " to the postgres user");
    }
    fs::path log = folder / "server.log";
    RunTool("initdb",
            {"-D", (folder / "data").string(), "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C",
             "--no-sync"},
            folder / "initdb.log");
    // A port another program takes between the look and the start makes the start fail: try another.
    for (int attempt = 1;; ++attempt) {
        // Outside the try: having no free port at all ends Start at once instead of using up an
        // attempt.
        int port = FreePort();
        // `settings` comes last because PostgreSQL lets a later -c override an earlier one, so a
        // caller can replace listen_addresses.
        std::string options = "-p " + std::to_string(port) + " -k " + folder.string() +
                              " -c listen_addresses=127.0.0.1 -c max_connections=400 " + settings;
        // With -w, pg_ctl returns once the server is ready or 60 seconds have passed, so a
        // returned cluster can be queried right away.
        try {
            RunTool("pg_ctl",
                    {"-D", (folder / "data").string(), "-l", log.string(), "-w", "-t", "60", "-o", options,
                     "start"},
                    folder / "pg_ctl.log");
            return PostgresCluster(folder, port);
        } catch (const std::runtime_error&) {
            // Any pg_ctl failure is retried, not just a taken port; the third one goes to the
            // caller.
            if (attempt == 3) throw;
        }
    }
}

PostgresCluster PostgresCluster::Attach(const fs::path& stateFile) {
    std::ifstream in(stateFile);
    std::string folder;
    int port = 0;
    // The folder has a line to itself, so a path with spaces survives; the port follows, as
    // WriteState puts them. Whether the server still runs is not checked here.
    if (!std::getline(in, folder) || !(in >> port))
        throw std::runtime_error("no test PostgreSQL cluster is described in " + stateFile.string());
    return PostgresCluster(folder, port);
}

void PostgresCluster::WriteState(const fs::path& stateFile) const {
    std::ofstream(stateFile) << folder_.string() << "\n" << port_ << "\n";
}

void PostgresCluster::Stop() const {
    try {
        // Immediate mode skips the clean shutdown, which costs nothing as the data is deleted
        // next.
        RunTool("pg_ctl", {"-D", (folder_ / "data").string(), "-m", "immediate", "-w", "stop"},
                folder_ / "pg_ctl.log");
    } catch (const std::runtime_error&) {
        // Already stopped: the folder still goes.
    }
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

pid_t PostgresCluster::ServerPid() const {
    // The first line of postmaster.pid is the server's process id.
    std::ifstream in(folder_ / "data" / "postmaster.pid");
    // Stays 0 when the file is missing, so check for 0 before signalling: kill(0, ...) would hit
    // the caller's own process group.
    pid_t pid = 0;
    in >> pid;
    return pid;
}

std::string PostgresCluster::Url(const std::string& database) const {
    // A host that begins with a slash is a socket folder to libpq, and the port selects the socket
    // file in it.
    return "postgresql://postgres@/" + database + "?host=" + folder_.string() +
           "&port=" + std::to_string(port_);
}

void PostgresCluster::Trust(const std::string& network) const {
    const std::string loaded = "SELECT pg_conf_load_time()";
    // Must be read before the reload, or the loop below could wait for a change that has already
    // happened.
    const std::string before = Query("postgres", loaded).at(0);
    // The temporary stream closes at the end of this statement, so the line is in the file before
    // the reload is requested.
    std::ofstream(folder_ / "data" / "pg_hba.conf", std::ios::app) << "host all all " << network << " trust\n";
    Query("postgres", "SELECT pg_reload_conf()");
    // The server reads the file again when the signal reaches it; a new connection's load time says it has.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Query("postgres", loaded).at(0) == before) {
        if (std::chrono::steady_clock::now() > until)
            throw std::runtime_error("the test PostgreSQL cluster did not read its pg_hba.conf again");
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::string PostgresCluster::NewDatabase() const {
    static std::atomic<int> count{0};
    // The process id separates programs sharing a cluster, the atomic counter the threads within
    // one: process 4100 gets test_4100_1, then test_4100_2.
    std::string name = "test_" + std::to_string(::getpid()) + "_" + std::to_string(++count);
    Query("postgres", "CREATE DATABASE " + name);
    return name;
}

void PostgresCluster::DropDatabase(const std::string& name) const {
    // FORCE disconnects sessions still open on the database, which would otherwise make the drop
    // fail.
    Query("postgres", "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
}

std::vector<std::string> PostgresCluster::Query(const std::string& database, const std::string& sql) const {
    Connection db(Url(database));
    // Declared after `db`, so the result is cleared before the connection closes, also when the
    // throw below leaves early.
    std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(db.conn, sql.c_str()), PQclear);
    ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
        throw std::runtime_error("test SQL failed: " + sql + ": " + PQresultErrorMessage(result.get()));
    std::vector<std::string> rows;
    // A command without rows yields an empty vector. A row of 7, null and 'a' becomes "7|NULL|a",
    // so a text value "NULL" looks the same as a null.
    for (int r = 0; r < PQntuples(result.get()); ++r) {
        std::string row;
        for (int c = 0; c < PQnfields(result.get()); ++c) {
            if (c) row += '|';
            row += PQgetisnull(result.get(), r, c) ? "NULL" : PQgetvalue(result.get(), r, c);
        }
        rows.push_back(row);
    }
    return rows;
}

namespace {

// The program's own cluster is stopped when the program ends; the test run's is stopped by the run.
struct OwnedCluster {
    PostgresCluster cluster;
    bool owned;
    // Runs for every copy as well, so Find builds its result directly in the return statement; a
    // copy destroyed early would stop a server still in use.
    ~OwnedCluster() {
        if (owned) cluster.Stop();
    }
};

OwnedCluster Find() {
    const char* state = std::getenv("BRAKMOOR_TEST_POSTGRES");
    // A variable naming a file that does not exist counts as unset, and the program starts its own
    // cluster.
    if (state && *state && fs::exists(state)) return {PostgresCluster::Attach(state), false};
    return {PostgresCluster::Start(), true};
}

}  // namespace

const PostgresCluster& ProgramCluster() {
    // Initialised once even when threads race for it; if Find throws, the next call tries again.
    static OwnedCluster cluster = Find();
    return cluster.cluster;
}

}  // namespace test_support
