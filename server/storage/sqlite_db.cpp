/*
 * Runs SQL on one connection and turns failed opens, prepares and steps into exceptions, with a
 * full disk told apart from the rest. Callers take a statement from Prepare, give it values with
 * Bind, then Step through its rows or Run it to the end. A Transaction puts such calls in a
 * savepoint and undoes them unless Commit is reached.
 */
#include "server/storage/sqlite_db.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>

#include "server/storage/storage_failure.h"

namespace server {
namespace {
[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    std::string message = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    // A full disk is the operator's to fix, not a fault of the server.
    if (db && sqlite3_errcode(db) == SQLITE_FULL) throw StorageFull(message);
    throw std::runtime_error(message);
}
}  // namespace

// A statement left on a row keeps its read open, so a caller that stops early binds again to reset
// it.
bool Statement::Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(sqlite3_db_handle(stmt_), "sqlite step");
}

void Statement::Run() {
    while (Step()) {
    }
}

std::string Statement::Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column)) : "";
}

std::int64_t Statement::Int(int column) const {
    return sqlite3_column_int64(stmt_, column);
}
bool Statement::IsNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

void Statement::BindOne(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so `value` may go away before the statement
    // runs.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
}

void Statement::BindOne(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
}

void Statement::BindOne(int index, const std::optional<std::string>& value) {
    if (value)
        BindOne(index, std::string_view(*value));
    else
        sqlite3_bind_null(stmt_, index);
}

namespace {

// The database holds every account: it and its journal files are the owner's alone, also when an
// older server made them with wider permissions. SQLite gives the journal files the database's mode.
void MakeOwnerOnly(const std::filesystem::path& file) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT, 0600);
    if (fd >= 0) ::close(fd);
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::filesystem::path part = file;
        part += suffix;
        if (std::filesystem::exists(part, ec))
            std::filesystem::permissions(part, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    }
}

}  // namespace

Database::Database(const std::filesystem::path& file) {
    MakeOwnerOnly(file);
    // NOMUTEX leaves out SQLite's own locking: two threads must not use one connection at the same
    // time.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK)
        Fail(db_, "cannot open " + file.string());
    sqlite3_busy_timeout(db_, 5000);
    // SQLite keeps foreign_keys per connection, and the schema's ON DELETE CASCADE depends on it.
    Execute("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;");
}

Database::~Database() {
    // Statements are finalized first, because sqlite3_close refuses to close a connection that
    // still has some.
    cache_.clear();
    sqlite3_close(db_);
}

Statement& Database::Prepare(const char* sql) {
    // A repeated call returns the same Statement, so binding it again ends a read still under way
    // on it.
    auto it = cache_.find(sql);
    if (it != cache_.end()) return *it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
        Fail(db_, "sqlite prepare");
    return *(cache_[sql] = std::make_unique<Statement>(stmt));
}

void Database::Execute(const std::string& sql) {
    char* error = nullptr;
    if (int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error); rc != SQLITE_OK) {
        std::string message = "sqlite: " + std::string(error ? error : "unknown error");
        sqlite3_free(error);
        if (rc == SQLITE_FULL) throw StorageFull(message);
        throw std::runtime_error(message);
    }
}

Transaction::Transaction(Database& db) : db_(db) {
    db_.Prepare("SAVEPOINT step").Bind().Run();
}

Transaction::~Transaction() {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE has to follow.
    // Nested steps share one name, which SQLite takes as the innermost.
    if (!done_) sqlite3_exec(db_.Handle(), "ROLLBACK TO step; RELEASE step", nullptr, nullptr, nullptr);
}

void Transaction::Commit() {
    db_.Prepare("RELEASE step").Bind().Run();
    // Set only after RELEASE succeeded; if that throws, the destructor still rolls back.
    done_ = true;
}

}  // namespace server
