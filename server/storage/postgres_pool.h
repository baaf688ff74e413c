#pragma once
// A node's connections to the shared PostgreSQL database. Every write is one transaction that keeps the
// rules one SQLite writer kept by going one at a time (one buyer for the last item, a code used once, a
// season archived once) across every node, in one of two ways: SERIALIZABLE, where a transaction that
// loses a race with another is rolled back and run again from the start and then sees the winner's
// work; or row locks, where the rows a transaction reads before it changes them are locked (SELECT ...
// FOR UPDATE), so a rival waits for them and then reads them afresh. Row locks suit rows every player
// writes (the Market's pool): under SERIALIZABLE all but one of the writers of such a row would run again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/storage/postgres_connection.h"
#include "server/storage/run_collect.h"

namespace server {

enum class Isolation { Serializable, RowLocks };

class PostgresPool {
  public:
    // Opens `size` connections; throws PostgresError when the database cannot be reached. Each job
    // (taking a connection, connecting again if need be, its round trips) is answered within `timeout`,
    // or fails with StorageUnavailable.
    PostgresPool(const std::string& url, int size, std::chrono::milliseconds timeout);
    PostgresPool(const PostgresPool&) = delete;
    PostgresPool& operator=(const PostgresPool&) = delete;

    // Runs `work` in one serializable transaction and commits it; `work` may run more than once, so it
    // must set its results rather than add to them. Throws what `work` or the database threw.
    template <typename Work>
    auto Write(Work&& work) -> std::invoke_result_t<Work&, PgConnection&> {
        return RunCollecting<PgConnection>(
            std::forward<Work>(work), [this](const auto& job) { Transact(job, kSerializable, nullptr); });
    }
    // As Write, but commits only when `keep` says so after the work; otherwise rolls it back. A lost race
    // (a deadlock, a unique key taken first) runs it again under row locks too.
    void WriteUnless(const std::function<void(PgConnection&)>& work, const std::function<bool()>& keep,
                     Isolation isolation = Isolation::Serializable) {
        Transact(work, isolation == Isolation::Serializable ? kSerializable : kRowLocks, &keep);
    }
    // Runs `work` in one read-only transaction that sees one consistent state.
    template <typename Work>
    auto Read(Work&& work) -> std::invoke_result_t<Work&, PgConnection&> {
        return RunCollecting<PgConnection>(std::forward<Work>(work),
                                           [this](const auto& job) { Transact(job, kRead, nullptr); });
    }
    // Runs one statement on its own, with no transaction around it.
    template <typename Work>
    auto Once(Work&& work) -> std::invoke_result_t<Work&, PgConnection&> {
        return RunCollecting<PgConnection>(std::forward<Work>(work), [this](const auto& job) { Alone(job); });
    }

  private:
    static constexpr const char* kSerializable = "BEGIN ISOLATION LEVEL SERIALIZABLE";
    static constexpr const char* kRowLocks = "BEGIN ISOLATION LEVEL READ COMMITTED";
    static constexpr const char* kRead = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

    void Transact(const std::function<void(PgConnection&)>& work, const char* begin,
                  const std::function<bool()>* keep);
    void Alone(const std::function<void(PgConnection&)>& work);
    // Runs `attempt` on a leased connection; a connection found broken before anything could have
    // committed (a database restart leaves every pooled connection so) is replaced and the attempt
    // run once more. Failures a caller can act on leave as StorageUnavailable or StorageFull.
    void OnConnection(const std::function<void(PgConnection&, bool& committing)>& attempt);
    // A connection taken from the pool for one job, given back however the job ends.
    class Lease {
      public:
        explicit Lease(PostgresPool& pool);
        ~Lease();
        PgConnection& operator*() { return *connection_; }
        PgConnection* operator->() { return connection_.get(); }

      private:
        PostgresPool& pool_;
        std::unique_ptr<PgConnection> connection_;
    };

    const std::chrono::milliseconds timeout_;
    std::atomic<bool> down_{false};     // the last job found the database not answering
    std::atomic<bool> probing_{false};  // a job is finding out whether it answers again
    std::mutex lock_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<PgConnection>> idle_;
};

}  // namespace server
