#include "server/storage/postgres_pool.h"

#include <chrono>
#include <thread>

#include "engine/random.h"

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
// cannot even do that is opened again.
void Abandon(PgConnection& connection) {
    connection.Discard();
    if (!connection.InTransaction()) return;
    try {
        connection.Execute("ROLLBACK");
    } catch (const PostgresError&) {
        connection.Reconnect();
    }
}

}  // namespace

PostgresPool::PostgresPool(const std::string& url, int size) {
    for (int i = 0; i < size; ++i) idle_.push_back(std::make_unique<PgConnection>(url));
}

PostgresPool::Lease::Lease(PostgresPool& pool) : pool_(pool) {
    std::unique_lock guard(pool_.lock_);
    pool_.returned_.wait(guard, [this] { return !pool_.idle_.empty(); });
    connection_ = std::move(pool_.idle_.back());
    pool_.idle_.pop_back();
    guard.unlock();
    // The database restarted or the link broke while the connection sat idle.
    if (!connection_->Healthy()) connection_->Reconnect();
}

PostgresPool::Lease::~Lease() {
    {
        std::lock_guard guard(pool_.lock_);
        pool_.idle_.push_back(std::move(connection_));
    }
    pool_.returned_.notify_one();
}

void PostgresPool::Transact(const std::function<void(PgConnection&)>& work, const char* begin,
                            const std::function<bool()>* keep) {
    Lease connection(*this);
    for (int attempt = 1;; ++attempt) {
        try {
            // BEGIN travels with the work's first statement, COMMIT with the writes it queued.
            connection->Send(begin);
            work(*connection);
            if (keep && !(*keep)())
                Abandon(*connection);
            else
                connection->Query("COMMIT");
            return;
        } catch (const PostgresError& e) {
            Abandon(*connection);
            if (!e.LostRace() || attempt == kAttempts) throw;
        } catch (...) {
            Abandon(*connection);
            throw;
        }
        BackOff(attempt);
    }
}

void PostgresPool::Alone(const std::function<void(PgConnection&)>& work) {
    Lease connection(*this);
    work(*connection);
}

}  // namespace server
