// backupSqlite: a consistent copy of a SQLite database file, taken while other connections and
// processes keep reading and writing it.
//
// - The pages are copied by SQLite's online backup (sqlite3_backup_*) in one step, so the copy is
//   the database as one read transaction sees it: every transaction committed before that read
//   began is in it, none committed later, never a part of one. In WAL mode writers go on while it
//   runs; in rollback mode they wait for it.
// - The copy is written to a new file beside `destination` ("<destination>.tmp-XXXXXX", readable
//   by its owner only), checked (SQLite's quick_check, then `checkCopy`), and only then renamed to
//   `destination`. Any failure removes the temporary file and its journals and leaves
//   `destination` as it was.
// - An existing `destination` is refused unless `replace`, and is never the source itself. A
//   "<destination>-wal" left beside it is always refused: SQLite would replay it into the copy.
// - The source is opened read-only in effect (query_only) and never created: a missing source
//   fails.
// - Failures throw DbError naming the files, with SQLite's message (and its code) or the system's.
//
// Thread safety: no shared state; any number of backups may run at once on distinct destinations.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "db/connection.h"

namespace dlv::db {

struct SqliteBackupOptions {
  bool replace = false;
  // Runs on the finished copy before it is put in place; a throw abandons the copy.
  std::function<void(Connection& copy)> checkCopy;
};

struct SqliteBackupResult {
  std::int64_t pages = 0;
  std::int64_t bytes = 0;
};

SqliteBackupResult backupSqlite(const std::string& source, const std::string& destination,
                                const SqliteBackupOptions& options = {});

}  // namespace dlv::db
