#include "server/storage/postgres_connection.h"

#include <charconv>

namespace server {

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

PgRows PgConnection::Run(const char* sql, const std::vector<std::optional<std::string>>& values) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        std::string name = "s" + std::to_string(prepared_.size());
        PGresult* prepared = PQprepare(conn_, name.c_str(), sql, 0, nullptr);
        if (PQresultStatus(prepared) != PGRES_COMMAND_OK) Fail("postgres prepare", prepared);
        PQclear(prepared);
        it = prepared_.emplace(sql, std::move(name)).first;
    }
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    for (const auto& value : values) pointers.push_back(value ? value->c_str() : nullptr);
    PGresult* result = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(pointers.size()),
                                      pointers.data(), nullptr, nullptr, 0);
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) Fail("postgres", result);
    return PgRows(result);
}

}  // namespace server
