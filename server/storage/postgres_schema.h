#pragma once
#include <string>

#include "server/storage/postgres_connection.h"

namespace server {

// Brings the shared database's tables up to date. Nodes starting together take turns: the first one
// runs the steps, the others find them done. Throws when the database was made by a newer server.
void MigratePostgresSchema(PgConnection& db);
int PostgresSchemaVersion();

// Records the fingerprint of the nodes' shared keys on first use; afterwards returns the problem when
// `fingerprint` differs from the one recorded (a node with keys of its own), or empty.
std::string AdoptKeyFingerprint(PgConnection& db, const std::string& fingerprint);

}  // namespace server
