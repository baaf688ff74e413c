/*
 * Shares one SQLite writer and a pool of readers between threads. A write queues a Job held on its
 * caller's stack; the caller whose job heads the queue while nobody is writing runs a batch
 * through RunBatch in one transaction, then wakes the others, which return or rethrow their own
 * error. Reads borrow an idle connection, or open one, and give it back afterwards. lock_ guards
 * the queue and writing_, while poolLock_ guards only the idle readers.
 */
#include "server/storage/sqlite_connections.h"

#include <stdexcept>

namespace server {
namespace {

// The connections whose writer this thread is running now: a write started from inside a write runs
// in place instead of waiting behind itself.
thread_local const SqliteConnections* tWriting = nullptr;

void Quietly(Database& db, const char* sql) {
    sqlite3_exec(db.Handle(), sql, nullptr, nullptr, nullptr);
}

}  // namespace

SqliteConnections::SqliteConnections(const std::filesystem::path& file) : file_(file), writer_(file) {}

void SqliteConnections::WriteWith(const std::function<void(Database&)>& work) {
    // Queueing here would deadlock, since the running batch cannot end until this call returns.
    // The savepoint lets a nested write fail without undoing the rest of the outer one.
    if (tWriting == this) {
        Transaction step(writer_);
        work(writer_);
        step.Commit();
        return;
    }
    Job job;
    job.work = &work;
    std::unique_lock guard(lock_);
    queue_.push_back(&job);
    // Whoever is at the head of the queue when the writer is free writes for everyone queued.
    finished_.wait(guard, [&] { return job.done || (!writing_ && queue_.front() == &job); });
    if (!job.done) {
        std::vector<Job*> batch;
        // With 100 writes queued, the first caller takes 64 and the 65th then leads the remaining
        // 36.
        while (!queue_.empty() && batch.size() < kBatch) {
            batch.push_back(queue_.front());
            queue_.pop_front();
        }
        // Set before the lock is let go, or a write arriving meanwhile could find itself at the
        // head and use writer_ too.
        writing_ = true;
        guard.unlock();
        tWriting = this;
        RunBatch(batch);
        tWriting = nullptr;
        guard.lock();
        // Marked under the lock because a waiter that sees done returns, and its Job goes with its
        // stack frame.
        for (Job* done : batch) done->done = true;
        writing_ = false;
        finished_.notify_all();
    }
    if (job.error) std::rethrow_exception(job.error);
}

void SqliteConnections::RunBatch(const std::vector<Job*>& batch) {
    try {
        writer_.Prepare("BEGIN IMMEDIATE").Bind().Run();
        for (Job* job : batch) {
            writer_.Prepare("SAVEPOINT job").Bind().Run();
            try {
                (*job->work)(writer_);
                writer_.Prepare("RELEASE job").Bind().Run();
            } catch (...) {
                job->error = std::current_exception();
                // ROLLBACK TO undoes the job but leaves its savepoint open, so RELEASE must
                // follow.
                Quietly(writer_, "ROLLBACK TO job; RELEASE job");
                // A failure SQLite answers by rolling everything back takes the whole batch with it.
                if (sqlite3_get_autocommit(writer_.Handle()))
                    throw std::runtime_error("the write transaction was rolled back");
            }
        }
        writer_.Prepare("COMMIT").Bind().Run();
    } catch (...) {
        Quietly(writer_, "ROLLBACK");
        // A failed commit is reported to each job that had succeeded, while one that threw keeps
        // its own exception.
        for (Job* job : batch)
            if (!job->error) job->error = std::current_exception();
    }
}

void SqliteConnections::ReadWith(const std::function<void(Database&)>& work) {
    if (tWriting == this) return work(writer_);
    std::unique_ptr<Database> reader = Borrow();
    struct Giver {
        SqliteConnections& owner;
        std::unique_ptr<Database>& reader;
        ~Giver() {
            Quietly(*reader, "ROLLBACK");
            owner.Return(std::move(reader));
        }
    } giver{*this, reader};
    // A plain BEGIN takes no snapshot yet; the first SELECT in work fixes the state that the later
    // ones see.
    reader->Prepare("BEGIN").Bind().Run();
    work(*reader);
}

std::unique_ptr<Database> SqliteConnections::Borrow() {
    {
        std::lock_guard guard(poolLock_);
        if (!readers_.empty()) {
            auto reader = std::move(readers_.back());
            readers_.pop_back();
            return reader;
        }
    }
    // Opened outside the lock so that other readers need not wait. The pool grows to the largest
    // number of simultaneous reads.
    return std::make_unique<Database>(file_);
}

void SqliteConnections::Return(std::unique_ptr<Database> reader) {
    std::lock_guard guard(poolLock_);
    readers_.push_back(std::move(reader));
}

}  // namespace server
