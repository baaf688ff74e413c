#pragma once
// The tables of the server's SQLite file, in one versioned list of steps.
#include "server/storage/sqlite_db.h"

namespace server {

// The version a file has once every step has run.
int SchemaVersion();
// Runs the steps the file has not had yet, each whole or not at all; throws for a file made by a newer
// server.
void MigrateSchema(Database& db);

}  // namespace server
