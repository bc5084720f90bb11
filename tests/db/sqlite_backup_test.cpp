// The online backup of a SQLite file: a copy of one committed state while another connection
// keeps writing, put in place only when whole, and nothing left behind by a refusal or a failure.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "db/db_backends.h"
#include "db/sqlite_backup.h"
#include "db/sqlite_connection.h"

namespace dlv::db {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A fresh folder of the test's own, removed with everything in it.
class Folder {
 public:
  Folder() : path_(fs::path(::testing::TempDir()) / ("dlv_backup_" + testing::uniqueSuffix())) {
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const fs::path& path() const { return path_; }

  // Every file in the folder with its contents.
  std::map<std::string, std::string> contents() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(path_)) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream text;
      text << in.rdbuf();
      files[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : text.str();
    }
    return files;
  }

 private:
  fs::path path_;
};

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::int64_t single(Connection& c, const std::string& sql) {
  return c.query(sql).rows.at(0).values.at(0).toInt();
}

// A source with a few rows, closed again so that only its main file is in the folder.
void makeSource(const std::string& path, int rows) {
  SqliteConnection c(path);
  c.execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, TX VARCHAR(40))");
  for (int i = 1; i <= rows; ++i) {
    c.execute("INSERT INTO T (ID, TX) VALUES (:ID, :TX)", {{"ID", i}, {"TX", "row " + std::to_string(i)}});
  }
}

TEST(SqliteBackup, CopyHoldsWhatIsStillInTheSourcesLog) {
  Folder folder;
  const std::string source = folder / "source.sqlite";
  SqliteConnection writer(source);
  writer.execute("CREATE TABLE T (ID INTEGER PRIMARY KEY, TX VARCHAR(40))");
  writer.execute("INSERT INTO T (ID, TX) VALUES (1, 'one'), (2, 'two')");
  // The writer stays open: its rows are in the -wal, not yet in the main file.
  ASSERT_TRUE(fs::exists(source + "-wal"));

  const SqliteBackupResult result = backupSqlite(source, folder / "copy.sqlite");
  EXPECT_GT(result.pages, 0);
  EXPECT_EQ(result.bytes, static_cast<std::int64_t>(fs::file_size(folder / "copy.sqlite")));
  SqliteConnection copy(folder / "copy.sqlite");
  EXPECT_EQ(copy.query("SELECT ID, TX FROM T ORDER BY ID"), writer.query("SELECT ID, TX FROM T ORDER BY ID"));
  EXPECT_EQ(copy.query("PRAGMA journal_mode").rows.at(0).values.at(0), Variant("wal"));
}

// A writer commits batches of rows (each batch one transaction, recorded in BATCH) while backups
// are taken: each copy holds a whole number of batches, with no batch missing below the last,
// and at least the batches committed before the backup started.
TEST(SqliteBackup, CopyTakenWhileAnotherConnectionWritesHoldsOnlyWholeTransactions) {
  Folder folder;
  const std::string source = folder / "busy.sqlite";
  constexpr int kRowsPerBatch = 40;
  const std::string pad(300, 'x');
  auto writeBatch = [&](Connection& c, int batch) {
    Transaction t(c);
    for (int n = 0; n < kRowsPerBatch; ++n) {
      c.execute("INSERT INTO ITEM (BATCH, N, PAD) VALUES (:B, :N, :P)", {{"B", batch}, {"N", n}, {"P", pad}});
    }
    c.execute("INSERT INTO BATCH (ID, ROWCOUNT) VALUES (:B, :R)", {{"B", batch}, {"R", kRowsPerBatch}});
    t.commit();
  };
  std::atomic<int> committed{0};
  {
    SqliteConnection setup(source);
    setup.execute("CREATE TABLE BATCH (ID INTEGER PRIMARY KEY, ROWCOUNT INTEGER NOT NULL)");
    setup.execute("CREATE TABLE ITEM (BATCH INTEGER NOT NULL, N INTEGER NOT NULL, PAD TEXT)");
    // Enough pages that a copy takes a while.
    for (int b = 1; b <= 100; ++b) writeBatch(setup, b);
    committed = 100;
  }

  std::string writerFailure;
  std::jthread writer([&](const std::stop_token& stop) {
    try {
      SqliteConnection c(source);
      // Checkpoints after almost every commit: pages move from the log into the file while the
      // copies run, as they do under a server that has run for a while.
      c.execute("PRAGMA wal_autocheckpoint=4");
      for (int b = committed + 1; !stop.stop_requested(); ++b) {
        writeBatch(c, b);
        committed = b;
      }
    } catch (const std::exception& e) {
      writerFailure = e.what();
    }
  });

  int copies = 0;
  int copiesOverlappingWrites = 0;
  while (copies < 12 || (copiesOverlappingWrites == 0 && copies < 40)) {
    const std::string file = folder / ("copy" + std::to_string(copies++) + ".sqlite");
    const int before = committed;
    backupSqlite(source, file);
    const int after = committed;
    if (after > before) ++copiesOverlappingWrites;

    SCOPED_TRACE(file);
    SqliteConnection copy(file);
    EXPECT_EQ(copy.query("PRAGMA integrity_check").rows.at(0).values.at(0), Variant("ok"));
    const std::int64_t batches = single(copy, "SELECT COUNT(*) FROM BATCH");
    EXPECT_EQ(single(copy, "SELECT COALESCE(MAX(ID), 0) FROM BATCH"), batches) << "a batch is missing";
    EXPECT_GE(batches, before);
    EXPECT_LE(batches, after);
    // No batch is there in part, and no row is there without its batch.
    EXPECT_EQ(single(copy,
                     "SELECT COUNT(*) FROM (SELECT BATCH, COUNT(*) AS K FROM ITEM GROUP BY BATCH) G "
                     "LEFT JOIN BATCH B ON B.ID = G.BATCH WHERE B.ROWCOUNT IS NULL OR B.ROWCOUNT <> G.K"),
              0);
    EXPECT_EQ(single(copy, "SELECT COUNT(*) FROM ITEM"), batches * kRowsPerBatch);
  }
  writer.request_stop();
  writer.join();
  EXPECT_EQ(writerFailure, "") << "the writer was stopped by the backups";
  EXPECT_GT(copiesOverlappingWrites, 0) << "no backup ran while the writer committed";
}

TEST(SqliteBackup, ReplaceWritesOverAnExistingFile) {
  Folder folder;
  makeSource(folder / "source.sqlite", 3);
  writeFile(folder / "old.sqlite", "an older backup");
  backupSqlite(folder / "source.sqlite", folder / "old.sqlite", {.replace = true, .checkCopy = {}});
  std::vector<std::string> names;
  for (const auto& [name, text] : folder.contents()) names.push_back(name);
  EXPECT_THAT(names, ::testing::ElementsAre("old.sqlite", "source.sqlite")) << "no temporary file is left";
  SqliteConnection copy(folder / "old.sqlite");
  EXPECT_EQ(single(copy, "SELECT COUNT(*) FROM T"), 3);
}

TEST(SqliteBackup, RefusalsAndFailuresLeaveEveryFileAsItWas) {
  const bool permissionsHold = ::geteuid() != 0;  // the superuser writes into a read-only folder
  struct Case {
    const char* name;
    std::function<void(const Folder&)> setUp;
    const char* source;
    const char* destination;
    bool replace;
    std::function<void(Connection&)> checkCopy;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"existing file",
       [](const Folder& f) { writeFile(f / "copy.sqlite", "keep me"); },
       "source.sqlite",
       "copy.sqlite",
       false,
       {},
       "copy.sqlite' already exists"},
      {"missing folder",
       {},
       "source.sqlite",
       "no/such/folder/copy.sqlite",
       false,
       {},
       "No such file or directory"},
      {"folder as file",
       [](const Folder& f) { fs::create_directory(f / "copy.sqlite"); },
       "source.sqlite",
       "copy.sqlite",
       true,
       {},
       "is a folder"},
      {"the source itself", {}, "source.sqlite", "source.sqlite", true, {}, "itself"},
      {"a log left beside the file",
       [](const Folder& f) { writeFile(f / "copy.sqlite-wal", "stale log"); },
       "source.sqlite",
       "copy.sqlite",
       false,
       {},
       "copy.sqlite-wal' exists"},
      {"missing source", {}, "none.sqlite", "copy.sqlite", false, {}, "cannot open the SQLite database"},
      {"source is no database",
       [](const Folder& f) { writeFile(f / "text.sqlite", std::string(4096, 't')); },
       "text.sqlite",
       "copy.sqlite",
       false,
       {},
       "file is not a database"},
      {"copy refused by its check",
       {},
       "source.sqlite",
       "copy.sqlite",
       false,
       [](Connection&) { throw std::runtime_error("the copy is not wanted"); },
       "the copy is not wanted"},
      {"read-only folder",
       [](const Folder& f) {
         fs::create_directory(f / "locked");
         fs::permissions(f / "locked", fs::perms::owner_read | fs::perms::owner_exec);
       },
       "source.sqlite",
       "locked/copy.sqlite",
       false,
       {},
       "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "read-only folder" && !permissionsHold) {
      std::cout << "case '" << c.name << "' not run: the superuser writes into any folder\n";
      continue;
    }
    Folder folder;
    makeSource(folder / "source.sqlite", 5);
    if (c.setUp) c.setUp(folder);
    const auto before = folder.contents();
    try {
      backupSqlite(folder / c.source, folder / c.destination,
                   {.replace = c.replace, .checkCopy = c.checkCopy});
      ADD_FAILURE() << "the backup was not refused";
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
    EXPECT_EQ(folder.contents(), before);
    if (fs::exists(folder.path() / "locked")) {
      EXPECT_TRUE(fs::is_empty(folder.path() / "locked"));
    }
  }
}

}  // namespace
}  // namespace dlv::db
