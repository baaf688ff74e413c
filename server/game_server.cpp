#include "server/game_server.h"

#include "engine/log.h"
#include "server/api/game_functions.h"
#include "server/core/work_pool.h"
#include "server/social/season_start.h"
#include "engine/hmac.h"
#include "engine/text.h"

namespace server {
namespace {

// The configured first day of season 1, else the one the database recorded.
std::int64_t SeasonStart(const ServerConfig& config, ServerDatabase& database, const engine::Clock& clock) {
    if (config.season_start.empty())
        return RecordedSeasonStart(database.Social(), engine::UnixSeconds(clock.Now()));
    engine::TimePoint start;
    engine::ParseIsoUtc(config.season_start, start);
    return engine::UnixSeconds(start);
}

std::unique_ptr<Mailer> MakeMailer(const ServerConfig& config) {
    if (config.smtp_url.empty())
        return std::make_unique<OutboxMailer>(config.data / "outbox", config.mail_from);
    return std::make_unique<SmtpMailer>(config.smtp_url, config.smtp_user, config.smtp_password,
                                        config.mail_from);
}

// A socket may send ten frames for each message it may send, and its messages at their largest: far
// beyond what the game sends, far below what keeps a socket's thread from its other sockets.
transport::FrameLimits SocketFrames(const ServerConfig& config) {
    double rate = static_cast<double>(config.socket_rate), burst = static_cast<double>(config.socket_burst);
    double largest = static_cast<double>(config.socket_message_limit);
    return {10 * rate, 10 * burst, rate * largest, burst * largest};
}

// One network thread per processor the process may use; the database's own few threads do the
// waiting, so more would only take turns on the same processors.
TransportOptions Transport(const ServerConfig& config) {
    int threads = config.threads > 0 ? static_cast<int>(config.threads) : UsableCpus();
    return {config.bind,
            static_cast<int>(config.port),
            threads,
            static_cast<std::size_t>(config.body_limit),
            static_cast<int>(config.idle_timeout),
            static_cast<int>(config.request_timeout),
            config.tls_cert,
            config.tls_key,
            static_cast<std::size_t>(config.socket_message_limit),
            static_cast<std::size_t>(config.socket_queue_limit),
            static_cast<int>(config.socket_idle_timeout),
            static_cast<int>(config.connections_per_address),
            static_cast<int>(config.connections_max),
            SocketFrames(config)};
}

// Requests wait on the database (the writer's queue, a read) rather than on a processor, so a few more
// threads than processors keep the processors busy.
int DatabaseWorkers() {
    // One processor gives 4 threads, eight give 16.
    return std::max(4, 2 * UsableCpus());
}

std::unique_ptr<ServerDatabase> OpenConfigured(const ServerConfig& config) {
    auto database = OpenDatabase({config.database, config.data / "brakmoor.db",
                                  std::max(DatabaseWorkers(), static_cast<int>(config.database_connections)),
                                  static_cast<int>(config.database_connections), config.node,
                                  config.DatabaseTimeout()});
    // Every node must sign and check tokens with the same keys; the database keeps only a digest of them.
    std::string fingerprint = engine::Hex(engine::HmacSha256(
        config.session_key + "\n" + config.refresh_key + "\n" + config.code_key, "brakmoor node keys"));
    if (std::string problem = database->CheckKeys(fingerprint); !problem.empty())
        throw std::runtime_error(problem);
    return database;
}

std::unique_ptr<StaticFiles> WebFiles(const ServerConfig& config) {
    if (config.web.empty()) return nullptr;
    return std::make_unique<StaticFiles>(config.web, static_cast<std::size_t>(config.web_file_limit));
}

}  // namespace

GameServer::GameServer(const ServerConfig& config, const engine::Clock& clock)
    : clock_(clock),
      database_(OpenConfigured(config)),
      storage_(database_->Accounts()),
      mailer_(MakeMailer(config)),
      seasons_(SeasonStart(config, *database_, clock)),
      google_(config.GoogleClientIds(), config.google_jwks_file, config.google_jwks_url, clock),
      codes_(storage_, *mailer_, config.code_key,
             {static_cast<int>(config.email_sends_per_client_hour), static_cast<int>(config.email_sends_per_minute),
              static_cast<int>(config.email_checks_per_client_hour), static_cast<int>(config.email_checks_per_minute),
              static_cast<int>(config.email_wrong_tries_per_day)},
             clock),
      accounts_(storage_, TokenKind(config.session_key, config.session_lifetime),
                TokenKind(config.refresh_key, config.refresh_lifetime), config.refresh_grace,
                static_cast<int>(config.device_signups_per_address_hour), google_, codes_, presence_, clock),
      api_(config.server_key, accounts_, functions_, presence_, clock),
      web_(api_, WebOrigins(config.AllowedWebOrigins()), WebFiles(config)),
      transport_(Transport(config), web_, &database_->Work()) {
    AddGameFunctions(functions_, storage_, presence_, seasons_,
                     {config.save_limit, static_cast<int>(config.core_sector_limit)}, clock);
    social_ =
        std::make_unique<SocialServices>(config, storage_, database_->Social(), database_->Shared(), presence_,
                                         seasons_, clock);
    social_->Register(functions_, api_);
    api_.SetHealthProbe([this] {
        std::vector<Api::PartHealth> parts = {{"database", database_->Reachable()}};
        if (auto redis = social_->RedisReachable()) parts.push_back({"redis", *redis});
        return parts;
    });
}

GameServer::~GameServer() {
    Stop();
}

int GameServer::Start() {
    // The rooms' bus first, so a node takes no socket before it hears the other nodes.
    social_->Start();
    int port = transport_.Start();
    housekeeper_ = std::thread([this] { Housekeeping(); });
    return port;
}

// The transport stops before the social services do, so requests still being finished find them
// running.
void GameServer::Stop() {
    social_->CloseRooms();
    transport_.Stop();
    social_->Stop();
    {
        // Setting the flag under the lock keeps the housekeeper from missing the wake between
        // testing the flag and falling asleep, which could hold up the join for ten minutes.
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // The thread is not joinable if Start never reached it or an earlier Stop joined it, as when
    // the destructor follows an explicit Stop; joining then would throw.
    if (housekeeper_.joinable()) housekeeper_.join();
}

void GameServer::Housekeeping() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        // Pruning runs unlocked so that Stop can set the flag meanwhile, though its join still
        // waits for the round to end.
        guard.unlock();
        // An exception leaving the thread would end the whole process; caught here, it costs one
        // round, and the next tries again.
        try {
            database_->Shared().RunAlone([this] { storage_.PruneExpired(engine::UnixSeconds(clock_.Now())); });
        } catch (const std::exception& e) {
            engine::Log::Warn(std::string("pruning expired sessions failed: ") + e.what());
        }
        guard.lock();
        // The first pruning runs right at start, the next ones ten minutes after the last ended.
        // The predicate ignores spurious wakes.
        wake_.wait_for(guard, std::chrono::minutes(10), [this] { return stopping_; });
    }
}

}  // namespace server
