#include "server/storage/postgres_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace server {
namespace {

// "s0", "s1", ...: the name of a connection's n-th prepared statement.
std::string StatementName(size_t n) {
    char text[24] = {'s'};
    return std::string(text, std::to_chars(text + 1, text + sizeof text, n).ptr);
}

}  // namespace

std::string PgRows::Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column),
                       static_cast<size_t>(PQgetlength(result_, row, column)));
}

std::int64_t PgRows::Int(int row, int column) const {
    const char* text = PQgetvalue(result_, row, column);
    std::int64_t value = 0;
    std::from_chars(text, text + PQgetlength(result_, row, column), value);
    return value;
}

int PgRows::Affected() const {
    const char* count = PQcmdTuples(result_);
    return count && *count ? std::atoi(count) : 0;
}

PgConnection::PgConnection(const std::string& url, std::chrono::milliseconds timeout)
    : url_(url), timeout_(timeout) {
    Open();
    if (!Healthy()) {
        std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
        if (broken_) why = "no answer within " + std::to_string(timeout_.count()) + " ms";
        PQfinish(conn_);
        throw PostgresError("cannot connect to PostgreSQL: " + why, broken_ ? PostgresError::kTimedOut : "08001");
    }
}

// Connects without blocking, so that a server that accepts the link and then says nothing (stopped,
// or its machine gone) cannot hold the caller past the deadline.
void PgConnection::Open() {
    const char* keys[] = {"dbname", nullptr};
    const char* values[] = {url_.c_str(), nullptr};
    conn_ = PQconnectStartParams(keys, values, 1);
    broken_ = false;
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) return;
    Clock::time_point deadline = Deadline();
    for (PostgresPollingStatusType step = PGRES_POLLING_WRITING; step != PGRES_POLLING_OK;) {
        if (step == PGRES_POLLING_FAILED) return;
        if (!Await(step == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
            broken_ = true;
            return;
        }
        step = PQconnectPoll(conn_);
    }
    if (PQsetnonblocking(conn_, 1) != 0) {
        broken_ = true;
        return;
    }
    try {
        Configure();
    } catch (const PostgresError&) {
        broken_ = true;
    }
}

void PgConnection::Configure() {
    // Notices ("already exists, skipping") are the database talking to itself, not to the server's log.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // Server functions never wait long for one another: a lock held longer than this is a fault. A lock
    // waited on past this connection's own deadline would end with the connection given up as if the
    // database were gone; PostgreSQL's refusal of the wait comes first and leaves the connection usable.
    const long long ms = timeout_.count();
    const long long lockWait = std::min(10000LL, ms * 3 / 4);
    // A session of ours is idle inside a transaction only between its round trips, which all come
    // within one deadline: idle for twice that, it was given up (a cut link, a node that died between a
    // row-locking read and its COMMIT), and PostgreSQL ends it to free its locks.
    const long long idleInTransaction = 2 * ms;
    // The sessions a node lost without a goodbye (the link was cut) would hold their locks, advisory
    // locks and connection slots until the database's kernel gives up on them, which by default takes
    // hours: the database probes an idle link after 10 s, every 5 s, and drops it when its probes or what
    // it sent go unacknowledged for 20 s. A live node's kernel answers the probes whatever the node is
    // doing. Over a local socket PostgreSQL ignores these.
    Execute("SET lock_timeout = " + std::to_string(lockWait) + "; SET statement_timeout = '30s'; " +
            "SET idle_in_transaction_session_timeout = " + std::to_string(idleInTransaction) + "; " +
            "SET tcp_keepalives_idle = 10; SET tcp_keepalives_interval = 5; SET tcp_keepalives_count = 3; " +
            "SET tcp_user_timeout = 20000");
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

void PgConnection::Reconnect() {
    PQfinish(conn_);
    prepared_.clear();
    queued_.clear();
    Open();
}

bool PgConnection::Await(short events, Clock::time_point deadline) const {
    while (true) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd socket{PQsocket(conn_), events, 0};
        int ready = ::poll(&socket, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // libpq's own call then reports the failure
    }
}

void PgConnection::GiveUp(const std::string& what) {
    // What the server answers later would be read as the answer to the next call: the connection goes.
    broken_ = true;
    throw PostgresError(what + ": no answer in time", PostgresError::kTimedOut);
}

void PgConnection::Flush(Clock::time_point deadline) {
    while (true) {
        int left = PQflush(conn_);
        if (left == 0) return;
        if (left < 0) Fail("postgres send", nullptr);
        // The server may be writing to us while we write to it: read its answers as they come.
        if (!Await(POLLOUT | POLLIN, deadline)) GiveUp("sending to PostgreSQL");
        if (PQconsumeInput(conn_) != 1) Fail("postgres send", nullptr);
    }
}

PGresult* PgConnection::NextResult(Clock::time_point deadline) {
    while (PQisBusy(conn_)) {
        if (!Await(POLLIN, deadline)) GiveUp("waiting for PostgreSQL");
        if (PQconsumeInput(conn_) != 1) Fail("postgres", nullptr);
    }
    return PQgetResult(conn_);
}

void PgConnection::Fail(const std::string& what, PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = what + ": " + (result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    std::string code = state ? state : "08006";  // no result: the connection itself failed
    PQclear(result);
    throw PostgresError(message, code);
}

void PgConnection::Execute(const std::string& sql) {
    if (broken_) throw PostgresError("postgres: the connection was given up", "08003");
    Clock::time_point deadline = Deadline();
    if (PQsendQuery(conn_, sql.c_str()) != 1) Fail("postgres", nullptr);
    Flush(deadline);
    PGresult* failure = nullptr;
    try {
        while (PGresult* result = NextResult(deadline)) {
            ExecStatusType status = PQresultStatus(result);
            if (!failure && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
                failure = result;
            else
                PQclear(result);
        }
    } catch (...) {
        PQclear(failure);
        throw;
    }
    if (failure) Fail("postgres", failure);
}

// Sends the queue, each statement prepared first when it is new to this connection, and one sync; then
// reads the answers in order. A NULL result ends each command's answers, and the sync's own result ends
// the round trip; after a failure the server skips the rest, which answer "aborted".
PgRows PgConnection::RunQueued() {
    std::vector<Statement> batch = std::move(queued_);
    queued_.clear();
    if (broken_) throw PostgresError("postgres: the connection was given up", "08003");
    Clock::time_point deadline = Deadline();
    if (PQenterPipelineMode(conn_) != 1) Fail("postgres pipeline", nullptr);
    struct Command {
        const char* sql;
        std::string name;
        bool prepares;
    };
    std::vector<Command> commands;
    std::unordered_map<const char*, std::string> fresh;
    bool sent = true;
    for (const Statement& statement : batch) {
        std::string name;
        if (auto known = prepared_.find(statement.sql); known != prepared_.end()) {
            name = known->second;
        } else if (auto named = fresh.find(statement.sql); named != fresh.end()) {
            name = named->second;
        } else {
            name = StatementName(prepared_.size() + fresh.size());
            fresh.emplace(statement.sql, name);
            sent = sent && PQsendPrepare(conn_, name.c_str(), statement.sql, 0, nullptr) == 1;
            commands.push_back({statement.sql, name, true});
        }
        std::vector<const char*> pointers;
        pointers.reserve(statement.values.size());
        for (const auto& value : statement.values) pointers.push_back(value ? value->c_str() : nullptr);
        sent = sent && PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(pointers.size()),
                                           pointers.data(), nullptr, nullptr, 0) == 1;
        commands.push_back({statement.sql, name, false});
    }
    if (!sent || PQpipelineSync(conn_) != 1) Fail("postgres pipeline", nullptr);
    Flush(deadline);

    PGresult* rows = nullptr;
    PGresult* failure = nullptr;
    bool synced = false;
    for (size_t command = 0; !synced && command <= commands.size();) {
        PGresult* result = nullptr;
        try {
            result = NextResult(deadline);
        } catch (...) {
            PQclear(rows);
            PQclear(failure);
            throw;
        }
        if (!result) {
            ++command;
            continue;
        }
        ExecStatusType status = PQresultStatus(result);
        if (status == PGRES_PIPELINE_SYNC) {
            synced = true;
            PQclear(result);
        } else if ((status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) && command < commands.size()) {
            if (commands[command].prepares) prepared_.emplace(commands[command].sql, commands[command].name);
            if (command + 1 == commands.size()) std::swap(rows, result);
            PQclear(result);
        } else if (!failure && status != PGRES_PIPELINE_ABORTED) {
            failure = result;
        } else {
            PQclear(result);
        }
    }
    // A connection that cannot leave pipeline mode could run nothing else: it counts as broken.
    if (synced && PQexitPipelineMode(conn_) != 1) synced = false;
    if (failure || !synced || !rows) {
        PQclear(rows);
        Fail("postgres", failure);
    }
    return PgRows(rows);
}

}  // namespace server
