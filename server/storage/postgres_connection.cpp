#include "server/storage/postgres_connection.h"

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

PgConnection::PgConnection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
    if (!Healthy()) {
        std::string why = conn_ ? PQerrorMessage(conn_) : "out of memory";
        PQfinish(conn_);
        throw PostgresError("cannot connect to PostgreSQL: " + why, "08001");
    }
    try {
        Configure();
    } catch (...) {
        PQfinish(conn_);
        throw;
    }
}

void PgConnection::Configure() {
    // Notices ("already exists, skipping") are the database talking to itself, not to the server's log.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // Server functions never wait long for one another: a lock held longer than this is a fault.
    Execute("SET lock_timeout = '10s'; SET statement_timeout = '30s'");
}

PgConnection::~PgConnection() {
    PQfinish(conn_);
}

void PgConnection::Reconnect() {
    PQreset(conn_);
    prepared_.clear();
    queued_.clear();
    if (Healthy()) Configure();
}

void PgConnection::Fail(const std::string& what, PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string message = what + ": " + (result ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    std::string code = state ? state : "08006";  // no result: the connection itself failed
    PQclear(result);
    throw PostgresError(message, code);
}

void PgConnection::Execute(const std::string& sql) {
    PGresult* result = PQexec(conn_, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail("postgres", result);
    PQclear(result);
}

// Sends the queue, each statement prepared first when it is new to this connection, and one sync; then
// reads the answers in order. A NULL result ends each command's answers, and the sync's own result ends
// the round trip; after a failure the server skips the rest, which answer "aborted".
PgRows PgConnection::RunQueued() {
    std::vector<Statement> batch = std::move(queued_);
    queued_.clear();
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

    PGresult* rows = nullptr;
    PGresult* failure = nullptr;
    bool synced = false;
    for (size_t command = 0; !synced && command <= commands.size();) {
        PGresult* result = PQgetResult(conn_);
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
