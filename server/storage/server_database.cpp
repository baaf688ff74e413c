/*
 * Picks the engine from the settings: an empty url opens the SQLite file, any other goes to
 * PostgreSQL with the node's name added.
 */
#include "server/storage/server_database.h"

#include "server/storage/postgres_database.h"
#include "server/storage/sqlite_database.h"

namespace server {

namespace {

// Names the node's connections in the database's own views (pg_stat_activity).
std::string WithApplicationName(const std::string& url, const std::string& node) {
    if (node.empty()) return url;
    // A url that already has a query gets the name as one more parameter, so `?a=b` becomes
    // `?a=b&application_name=...`.
    return url + (url.find('?') == std::string::npos ? "?" : "&") + "application_name=brakmoor-" + node;
}

}  // namespace

std::unique_ptr<ServerDatabase> OpenDatabase(const DatabaseSettings& settings) {
    if (settings.url.empty()) return std::make_unique<SqliteDatabase>(settings.sqliteFile, settings.workers);
    return std::make_unique<PostgresDatabase>(WithApplicationName(settings.url, settings.node),
                                              settings.connections, settings.workers, settings.timeout);
}

}  // namespace server
