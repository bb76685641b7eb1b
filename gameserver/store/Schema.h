// The schema of the server's database and its migrations, applied in order at start-up.
#pragma once
#include "gameserver/db/Database.h"

namespace gs {

// The newest schema version this server knows.
int schemaVersion();

// Brings the database up to schemaVersion(). Returns false with error set when the database
// is newer than this server or a migration fails (nothing of that migration stays).
bool migrate(Database& db, std::string& error);

} // namespace gs
