#include "server/storage/postgres_pool.h"

#include <chrono>
#include <thread>

#include "engine/random.h"
#include "server/storage/storage_failure.h"

namespace server {
namespace {

// A race lost this many times in a row is given up as a failure rather than run for ever.
constexpr int kAttempts = 40;

// Waits a little longer after each lost race, and a random part of it, so the losers of one race do not
// all meet again at once.
void BackOff(int attempt) {
    thread_local engine::SeededRandom random(static_cast<std::uint64_t>(
        std::hash<std::thread::id>()(std::this_thread::get_id()) ^
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())));
    int ceiling = std::min(20000, 200 << std::min(attempt, 7));
    std::this_thread::sleep_for(std::chrono::microseconds(random.Range(0, ceiling)));
}

// Rolls back what a transaction began, and drops what it queued and never sent; a connection that
// cannot even do that is left broken, to be opened again when it is next taken.
void Abandon(PgConnection& connection) {
    connection.Discard();
    if (!connection.InTransaction()) return;
    try {
        connection.Execute("ROLLBACK");
    } catch (const PostgresError&) {
    }
}

// The failures a player or an operator can act on, told apart from faults of the server. Contention
// that outlasted every try (or met a statement run alone, which is not tried again) passes as the
// others do: the same call a moment later may succeed.
[[noreturn]] void Rethrow(const PostgresError& e) {
    if (e.ConnectionLost() || e.TimedOut() || e.Stuck() || e.Contended()) throw StorageUnavailable(e.what());
    if (e.DiskFull()) throw StorageFull(e.what());
    throw e;
}

}  // namespace

PostgresPool::PostgresPool(const std::string& url, int size, std::chrono::milliseconds timeout)
    : timeout_(timeout) {
    for (int i = 0; i < size; ++i) idle_.push_back(std::make_unique<PgConnection>(url, timeout));
}

PostgresPool::Lease::Lease(PostgresPool& pool) : pool_(pool) {
    auto deadline = PgConnection::Clock::now() + pool_.timeout_;
    std::unique_lock guard(pool_.lock_);
    // Every connection held past the deadline: the database is stuck, or this node has far more work
    // than connections.
    if (!pool_.returned_.wait_until(guard, deadline, [this] { return !pool_.idle_.empty(); }))
        throw StorageUnavailable("no database connection of this node came free within " +
                                 std::to_string(pool_.timeout_.count()) + " ms");
    connection_ = std::move(pool_.idle_.back());
    pool_.idle_.pop_back();
    guard.unlock();
    connection_->SetDeadline(deadline);
    // The database restarted or the link broke while the connection sat idle.
    if (!connection_->Healthy()) connection_->Reconnect();
}

PostgresPool::Lease::~Lease() {
    connection_->SetDeadline(std::nullopt);
    {
        std::lock_guard guard(pool_.lock_);
        pool_.idle_.push_back(std::move(connection_));
    }
    pool_.returned_.notify_one();
}

// While the database does not answer, one job at a time finds out whether it is back; the others are
// answered at once, instead of each waiting out its own deadline in the queue behind the rest.
void PostgresPool::OnConnection(const std::function<void(PgConnection&, bool& committing)>& attempt) {
    bool probe = down_;
    if (probe && probing_.exchange(true))
        throw StorageUnavailable("PostgreSQL did not answer the calls before this one");
    struct ProbeDone {
        std::atomic<bool>& probing;
        bool mine;
        ~ProbeDone() {
            if (mine) probing = false;
        }
    } done{probing_, probe};
    Lease connection(*this);
    for (bool replaced = false;;) {
        bool committing = false;
        try {
            attempt(*connection, committing);
            down_ = false;
            return;
        } catch (const PostgresError& e) {
            // A COMMIT the link lost on the way may have been done: running the work again could do it twice.
            if (!e.ConnectionLost() || committing || replaced) {
                if (e.ConnectionLost() || e.TimedOut()) down_ = true;
                Rethrow(e);
            }
        }
        replaced = true;
        connection->Reconnect();
    }
}

void PostgresPool::Transact(const std::function<void(PgConnection&)>& work, const char* begin,
                            const std::function<bool()>* keep) {
    OnConnection([&](PgConnection& connection, bool& committing) {
        for (int attempt = 1;; ++attempt) {
            try {
                // BEGIN travels with the work's first statement, COMMIT with the writes it queued.
                connection.Send(begin);
                work(connection);
                if (keep && !(*keep)()) {
                    Abandon(connection);
                } else {
                    committing = true;
                    connection.Query("COMMIT");
                }
                return;
            } catch (const PostgresError& e) {
                Abandon(connection);
                if (!e.LostRace() || attempt == kAttempts) throw;
            } catch (...) {
                Abandon(connection);
                throw;
            }
            BackOff(attempt);
        }
    });
}

// A statement on its own commits as it runs; one that never reached a live server (the connection was
// stale) is safe to send again. The statements run this way are reads, deletes and inserts of a new
// id: a second run of one that did reach the server changes nothing more, or is refused.
void PostgresPool::Alone(const std::function<void(PgConnection&)>& work) {
    OnConnection([&](PgConnection& connection, bool&) { work(connection); });
}

}  // namespace server
