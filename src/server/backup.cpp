/*
 * Refuses a PostgreSQL target, then has db::backupSqlite copy a SQLite one, passing a callback
 * that checks the copy's schema and records its version in the summary.
 */
#include "server/backup.h"

#include <stdexcept>

#include "db/connection.h"
#include "db/sqlite_backup.h"
#include "server/schema/schema.h"

namespace dlv::server {

BackupSummary backupDatabase(const std::string& target, const std::string& file, bool replace) {
  if (db::isPostgresTarget(target)) {
    throw std::invalid_argument(
        "a PostgreSQL database is not backed up by dlv-server: use pg_dump (a logical copy, restored with "
        "pg_restore) or pg_basebackup with WAL archiving (point-in-time recovery); docs/deployment.md, "
        "\"Backups\"");
  }
  BackupSummary summary;
  db::SqliteBackupOptions options;
  options.replace = replace;
  // Captures by reference, so the version is written straight into `summary`; the page and byte
  // counts are added only after the backup returns. An exception thrown here marks the copy as
  // unacceptable.
  options.checkCopy = [&](db::Connection& copy) {
    try {
      summary.schemaVersion = schemaVersion(copy);
    } catch (const SchemaError& e) {
      throw SchemaError("the SQLite database '" + target + "': " + e.what());
    }
    // Version 0 stands for a missing schema, so a readable SQLite file without the delivery tables
    // is still rejected.
    if (summary.schemaVersion == 0) {
      throw SchemaError("the SQLite database '" + target +
                        "' holds no delivery schema (no SCHEMA_VERSION table); nothing was written to '" +
                        file + "'");
    }
  };
  const db::SqliteBackupResult result = db::backupSqlite(target, file, options);
  summary.pages = result.pages;
  summary.bytes = result.bytes;
  return summary;
}

}  // namespace dlv::server
