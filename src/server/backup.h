// backupDatabase: the online backup of the server's database, as `dlv-server backup` takes it.
//
// - SQLite: a consistent copy while servers keep serving and writing the file
//   (db::backupSqlite: written beside `file`, checked, then renamed into place; nothing is left
//   behind on a failure). The copy must hold the delivery schema; being a copy of the pages, it
//   holds the source's version, which the summary reports.
// - PostgreSQL is refused (std::invalid_argument, pointing to pg_dump and pg_basebackup): its own
//   tools back it up without stopping it (docs/deployment.md, "Backups").
// - Failures throw db::DbError or SchemaError naming the files and the cause.
//
// Thread safety: no state of its own.
#pragma once

#include <cstdint>
#include <string>

namespace dlv::server {

struct BackupSummary {
  int schemaVersion = 0;
  std::int64_t pages = 0;
  std::int64_t bytes = 0;
};

// `replace`: an existing `file` is replaced (never the database itself).
BackupSummary backupDatabase(const std::string& target, const std::string& file, bool replace = false);

}  // namespace dlv::server
