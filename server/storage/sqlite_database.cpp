/*
 * Opens the file and runs the schema steps as one write before the constructor returns.
 */
#include "server/storage/sqlite_database.h"

#include "server/storage/sqlite_schema.h"

namespace server {

SqliteDatabase::SqliteDatabase(const std::filesystem::path& file, int workers)
    : connections_(file), accounts_(connections_), social_(connections_), work_(workers) {
    connections_.Write(MigrateSchema);
}

}  // namespace server
