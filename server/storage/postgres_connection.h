#pragma once
// A thin layer over one libpq connection: each SQL text is prepared once per connection and every value
// travels as a bound parameter, never inside the SQL. Statements whose answer nobody waits for (BEGIN, a
// write whose rows nobody reads) are queued and travel with the next one that is waited for, in one
// round trip to the database (libpq's pipeline mode). Every wait on the server (connecting, sending,
// the answers) has a deadline: a database that stopped answering fails the call in time rather than
// holding it for ever, as a blocking libpq call would.
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace server {

// A failure PostgreSQL reported, with its SQLSTATE, so a transaction that lost a race can run again.
class PostgresError : public std::runtime_error {
  public:
    PostgresError(const std::string& what, std::string state)
        : std::runtime_error(what), state_(std::move(state)) {}
    const std::string& State() const { return state_; }
    // Serialization failures and deadlocks, and a unique key another transaction took first: running
    // the whole transaction again sees the winner's work and decides afresh.
    bool LostRace() const { return Contended() || state_ == "23505"; }
    // Serialization failures and deadlocks alone: transactions that met others on the same rows, which a
    // later try finds free.
    bool Contended() const { return state_ == "40001" || state_ == "40P01"; }
    // The link broke or the server ended the connection (a restart of the database does): on a new
    // connection the same work may succeed.
    bool ConnectionLost() const {
        return state_.rfind("08", 0) == 0 || state_ == "57P01" || state_ == "57P02" || state_ == "57P03";
    }
    // No answer by the deadline; our own code, as PostgreSQL never said anything.
    static constexpr const char* kTimedOut = "BMT01";
    bool TimedOut() const { return state_ == kTimedOut; }
    // Waits PostgreSQL itself gave up on: a lock or a statement that took too long.
    bool Stuck() const { return state_ == "55P03" || state_ == "57014"; }
    bool DiskFull() const { return state_ == "53100"; }

  private:
    std::string state_;
};

// The rows a statement returned.
class PgRows {
  public:
    explicit PgRows(PGresult* result) : result_(result) {}
    ~PgRows() { PQclear(result_); }
    PgRows(PgRows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
    PgRows(const PgRows&) = delete;
    PgRows& operator=(const PgRows&) = delete;
    PgRows& operator=(PgRows&&) = delete;

    int Count() const { return PQntuples(result_); }
    bool Empty() const { return Count() == 0; }
    std::string Text(int row, int column) const;
    std::int64_t Int(int row, int column) const;
    bool IsNull(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
    // Rows an INSERT, UPDATE or DELETE touched.
    int Affected() const;

  private:
    PGresult* result_;
};

class PgConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // Connects to a postgresql:// address; throws PostgresError when it cannot. `timeout` bounds each
    // round trip that runs under no deadline of its own.
    PgConnection(const std::string& url, std::chrono::milliseconds timeout);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // Runs a statement with $1..$n bound to `args` in order; an empty optional binds NULL.
    // Sends what was queued first, in the same round trip.
    template <typename... Args>
    PgRows Query(const char* sql, const Args&... args) {
        queued_.push_back({sql, Values(args...)});
        return RunQueued();
    }
    // Queues a statement to go with the next Query; when it fails, that Query throws its failure.
    template <typename... Args>
    void Send(const char* sql, const Args&... args) {
        queued_.push_back({sql, Values(args...)});
    }
    // Forgets what was queued and not sent.
    void Discard() { queued_.clear(); }
    // Whether a transaction began on the server and has not ended.
    bool InTransaction() const { return Healthy() && PQtransactionStatus(conn_) != PQTRANS_IDLE; }
    // Runs SQL without parameters, e.g. BEGIN or a schema step of several statements.
    void Execute(const std::string& sql);
    // Whether the link to the server still stands; a broken one (or one given up on at a deadline) is
    // opened again by Reconnect.
    bool Healthy() const { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }
    // Replaces the connection with a new one; Healthy() says whether it came up.
    void Reconnect();
    // The time by which everything until the next SetDeadline must be answered (a job's share of its
    // request's time); nullopt gives each round trip the connection's own timeout.
    void SetDeadline(std::optional<Clock::time_point> deadline) { deadline_ = deadline; }

  private:
    static std::optional<std::string> Param(std::string_view v) { return std::string(v); }
    static std::optional<std::string> Param(const std::string& v) { return v; }
    static std::optional<std::string> Param(const char* v) { return std::string(v); }
    static std::optional<std::string> Param(std::int64_t v) { return std::to_string(v); }
    static std::optional<std::string> Param(int v) { return std::to_string(v); }
    static std::optional<std::string> Param(const std::optional<std::string>& v) { return v; }
    struct Statement {
        const char* sql;
        std::vector<std::optional<std::string>> values;
    };
    template <typename... Args>
    static std::vector<std::optional<std::string>> Values(const Args&... args) {
        std::vector<std::optional<std::string>> values;
        values.reserve(sizeof...(args));
        (values.push_back(Param(args)), ...);
        return values;
    }
    void Open();
    void Configure();
    PgRows RunQueued();
    // Waits until the socket is ready for `events`; false when the deadline came first.
    bool Await(short events, Clock::time_point deadline) const;
    Clock::time_point Deadline() const { return deadline_.value_or(Clock::now() + timeout_); }
    // Sends what libpq holds, and the next answer, within `deadline`.
    void Flush(Clock::time_point deadline);
    PGresult* NextResult(Clock::time_point deadline);
    [[noreturn]] void Fail(const std::string& what, PGresult* result);
    [[noreturn]] void GiveUp(const std::string& what);

    const std::string url_;
    const std::chrono::milliseconds timeout_;
    std::optional<Clock::time_point> deadline_;
    PGconn* conn_ = nullptr;
    bool broken_ = false;
    // Prepared statement names, keyed by the SQL literal's address.
    std::unordered_map<const char*, std::string> prepared_;
    std::vector<Statement> queued_;
};

}  // namespace server
