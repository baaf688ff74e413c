#pragma once
// A thin layer over one SQLite connection: cached prepared statements with bound parameters only.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace server {

class Statement {
  public:
    explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    // Binds parameters 1..n in order and resets the statement for a new run.
    template <typename... Args>
    Statement& Bind(const Args&... args) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        int index = 0;
        (BindOne(++index, args), ...);
        return *this;
    }
    // True while a row is available.
    bool Step();
    // Runs a statement that returns no rows.
    void Run();
    std::string Text(int column) const;
    std::int64_t Int(int column) const;
    bool IsNull(int column) const;

  private:
    void BindOne(int index, std::string_view value);
    void BindOne(int index, const std::string& value) { BindOne(index, std::string_view(value)); }
    void BindOne(int index, const char* value) { BindOne(index, std::string_view(value)); }
    void BindOne(int index, std::int64_t value);
    // An empty optional binds SQL NULL.
    void BindOne(int index, const std::optional<std::string>& value);
    void BindOne(int index, int value) { BindOne(index, static_cast<std::int64_t>(value)); }
    sqlite3_stmt* stmt_;
};

class Database {
  public:
    explicit Database(const std::filesystem::path& file);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The statement for this SQL text, prepared once per connection; keyed by the literal's address.
    Statement& Prepare(const char* sql);
    void Execute(const std::string& sql);
    sqlite3* Handle() { return db_; }
    int Changes() const { return sqlite3_changes(db_); }

  private:
    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, std::unique_ptr<Statement>> cache_;
};

// One step that happens whole or not at all: a savepoint, so it nests inside the writer's batch
// transaction. Rolls back unless Commit() was reached.
class Transaction {
  public:
    explicit Transaction(Database& db);
    ~Transaction();
    void Commit();

  private:
    Database& db_;
    bool done_ = false;
};

}  // namespace server
