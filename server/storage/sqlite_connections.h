#pragma once
// The connections to the server's one SQLite file (WAL mode): one writer, fed by a first-in-first-out
// queue, and a pool of readers that read in parallel with it and with each other.
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "server/storage/run_collect.h"
#include "server/storage/sqlite_db.h"

namespace server {

class SqliteConnections {
  public:
    explicit SqliteConnections(const std::filesystem::path& file);
    SqliteConnections(const SqliteConnections&) = delete;
    SqliteConnections& operator=(const SqliteConnections&) = delete;

    // Runs `work` on the writer after every write queued before it and returns its result once it is
    // committed. The write at the head of the queue runs, on its caller's thread, every write waiting
    // behind it in one transaction, each in its own savepoint, so one that throws leaves the others
    // whole; its exception (or the commit's) is thrown here. A lone write costs no thread switch.
    template <typename Work>
    auto Write(Work&& work) -> std::invoke_result_t<Work&, Database&> {
        return RunCollecting<Database>(std::forward<Work>(work), [this](const auto& job) { WriteWith(job); });
    }
    // Runs `work` on a reader inside one read transaction, so it sees one consistent state.
    template <typename Work>
    auto Read(Work&& work) -> std::invoke_result_t<Work&, Database&> {
        return RunCollecting<Database>(std::forward<Work>(work), [this](const auto& job) { ReadWith(job); });
    }

  private:
    struct Job {
        const std::function<void(Database&)>* work = nullptr;
        std::exception_ptr error;
        bool done = false;
    };
    // The writer's queue takes at most this many writes into one transaction.
    static constexpr std::size_t kBatch = 64;

    void WriteWith(const std::function<void(Database&)>& work);
    void ReadWith(const std::function<void(Database&)>& work);
    void RunBatch(const std::vector<Job*>& batch);
    std::unique_ptr<Database> Borrow();
    void Return(std::unique_ptr<Database> reader);

    std::filesystem::path file_;
    Database writer_;
    std::mutex lock_;
    std::condition_variable finished_;
    std::deque<Job*> queue_;
    bool writing_ = false;
    std::mutex poolLock_;
    std::vector<std::unique_ptr<Database>> readers_;
};

}  // namespace server
