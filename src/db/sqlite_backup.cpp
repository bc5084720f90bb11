#include "db/sqlite_backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "db/sqlite_connection.h"

namespace dlv::db {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void failSystem(const std::string& what, int error) {
  throw DbError(what + ": " + std::strerror(error), {});
}

bool present(const fs::path& path) {
  std::error_code ignored;
  return fs::exists(fs::symlink_status(path, ignored));
}

struct CloseHandle {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Handle = std::unique_ptr<sqlite3, CloseHandle>;

Handle openHandle(const std::string& path, int flags, const char* role) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &raw, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Handle handle(raw);
  if (rc != SQLITE_OK) {
    const std::string text = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    throw DbError(std::string("cannot open the ") + role + " '" + path + "': " + text, {},
                  std::to_string(rc));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, SqliteConnection::kBusyTimeoutMs);
  return handle;
}

// The temporary copy and the journals SQLite may put beside it; removed unless kept.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(const fs::path& destination) {
    std::string pattern = destination.string() + ".tmp-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) failSystem("cannot create a temporary file beside '" + destination.string() + "'", errno);
    ::close(fd);
    path_ = pattern;
  }
  ~TemporaryCopy() {
    if (kept_) return;
    std::error_code ignored;  // nothing more can be done about a file that will not go
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) fs::remove(path_ + suffix, ignored);
  }
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;

  const std::string& path() const { return path_; }
  void keep() { kept_ = true; }

 private:
  std::string path_;
  bool kept_ = false;
};

// Messages name the destination rather than the temporary file, which is gone once they are read.
void copyPages(sqlite3* source, sqlite3* copy, const std::string& sourcePath, const std::string& destination,
               SqliteBackupResult& result) {
  sqlite3_backup* backup = sqlite3_backup_init(copy, "main", source, "main");
  if (backup == nullptr) {
    throw DbError(
        "cannot start the backup of '" + sourcePath + "' to '" + destination + "': " + sqlite3_errmsg(copy),
        {}, std::to_string(sqlite3_extended_errcode(copy)));
  }
  // All pages in one step: one read transaction, so one consistent state, and no restart when
  // another connection writes meanwhile (a step of some pages at a time would start over after
  // each write of another process and might never finish on a busy server).
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(SqliteConnection::kBusyTimeoutMs);
  int rc = SQLITE_OK;
  for (;;) {
    rc = sqlite3_backup_step(backup, -1);
    const int primary = rc & 0xff;
    if ((primary != SQLITE_BUSY && primary != SQLITE_LOCKED) || std::chrono::steady_clock::now() > deadline)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.pages = sqlite3_backup_pagecount(backup);
  const int finished = sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE || finished != SQLITE_OK) {
    const int code = rc != SQLITE_DONE ? rc : finished;
    throw DbError(
        "the backup of '" + sourcePath + "' to '" + destination + "' failed: " + sqlite3_errstr(code), {},
        std::to_string(code));
  }
}

void checkCopy(const std::string& copyPath, const SqliteBackupOptions& options) {
  {
    SqliteConnection copy(copyPath);
    const DataPacket check = copy.query("PRAGMA quick_check");
    const Variant first = check.rows.empty() ? Variant() : check.rows.at(0).values.at(0);
    if (check.rows.size() != 1 || first != Variant("ok")) {
      throw DbError("the copy '" + copyPath + "' fails SQLite's quick_check: " + first.toText(), {});
    }
    if (options.checkCopy) options.checkCopy(copy);
  }
  // The last connection's close folds the log into the file and removes it; a log left behind
  // would be parted from its file by the rename.
  if (present(copyPath + "-wal")) {
    throw DbError("the copy '" + copyPath + "' still has its write-ahead log after it was closed", {});
  }
}

// Renames without replacing an existing file: the check before the backup may be outrun.
void renameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system without the flag: a hard link fails just as well on an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return;
    }
    error = errno;
  }
  if (error == EEXIST) throw DbError("the backup file '" + to + "' already exists", {});
  failSystem("cannot rename '" + from + "' to '" + to + "'", error);
}

// The rename lasts a crash only once the folder's entry is on disk.
void syncFolder(const fs::path& folder, const std::string& destination) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    failSystem("the backup '" + destination + "' is in place, but its folder could not be synced", error);
  }
  ::close(fd);
}

}  // namespace

SqliteBackupResult backupSqlite(const std::string& source, const std::string& destination,
                                const SqliteBackupOptions& options) {
  const fs::path target(destination);
  if (destination.empty() || target.filename().empty()) {
    throw DbError("the backup file '" + destination + "' names no file", {});
  }
  if (present(target)) {
    if (!options.replace) throw DbError("the backup file '" + destination + "' already exists", {});
    std::error_code error;
    if (fs::is_directory(target, error)) {
      throw DbError("the backup file '" + destination + "' is a folder", {});
    }
    if (fs::equivalent(target, fs::path(source), error)) {
      throw DbError("the backup file '" + destination + "' is the database '" + source + "' itself", {});
    }
  }
  if (present(destination + "-wal")) {
    throw DbError("'" + destination + "-wal' exists: a database is open on '" + destination +
                      "' or was not closed cleanly, and SQLite would replay that log into the backup",
                  {});
  }

  SqliteBackupResult result;
  Handle sourceHandle = openHandle(source, SQLITE_OPEN_READWRITE, "SQLite database");
  if (sqlite3_exec(sourceHandle.get(), "PRAGMA query_only=1", nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw DbError("cannot open the SQLite database '" + source + "': " + sqlite3_errmsg(sourceHandle.get()),
                  {}, std::to_string(sqlite3_extended_errcode(sourceHandle.get())));
  }
  TemporaryCopy copy(target);
  {
    Handle copyHandle = openHandle(copy.path(), SQLITE_OPEN_READWRITE, "backup copy");
    copyPages(sourceHandle.get(), copyHandle.get(), source, destination, result);
  }
  sourceHandle.reset();
  checkCopy(copy.path(), options);

  if (options.replace) {
    if (::rename(copy.path().c_str(), destination.c_str()) != 0) {
      failSystem("cannot rename '" + copy.path() + "' to '" + destination + "'", errno);
    }
  } else {
    renameNoReplace(copy.path(), destination);
  }
  copy.keep();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  syncFolder(folder, destination);
  std::error_code ignored;
  const auto size = fs::file_size(target, ignored);
  result.bytes = ignored ? 0 : static_cast<std::int64_t>(size);
  return result;
}

}  // namespace dlv::db
