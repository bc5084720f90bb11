// The backup of the server's database: the demo database copied table by table, a copy served
// again answering as its source, and the databases a backup refuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/sqlite_connection.h"
#include "server/backup.h"
#include "server/demo/demo_server.h"
#include "server/schema/schema.h"
#include "server/server_fixture.h"

namespace dlv::server {
namespace {

namespace fs = std::filesystem;
using testing::demoDay;
using ::testing::HasSubstr;

// A folder of the test's own, removed with everything in it.
class Folder {
 public:
  explicit Folder(const std::string& name)
      : path_(fs::path(::testing::TempDir()) / (name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path_)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  fs::path path_;
};

// The rows of an answer: a packet's, or those of the packets of an array.
std::size_t rowsOf(const Variant& answer) {
  if (answer.kind() == VariantKind::Packet) return answer.packetRef().rows.size();
  std::size_t rows = 0;
  if (answer.kind() == VariantKind::Array) {
    for (const Variant& part : answer.arrayRef()) rows += rowsOf(part);
  }
  return rows;
}

// The demo database of demoDay() in a file, served through one connection.
std::shared_ptr<Database> fileDemoDatabase(const std::string& path) {
  auto database = Database::open(path);
  loadDemoDatabase(*database, demoDay());
  return database;
}

TEST(ServerBackup, DemoCopyHoldsEveryTableAndRowOfItsSource) {
  Folder folder("dlv_backup_demo");
  auto source = fileDemoDatabase(folder / "demo.sqlite");
  const BackupSummary summary = backupDatabase(folder / "demo.sqlite", folder / "copy.sqlite");
  EXPECT_EQ(summary.schemaVersion, kSchemaVersion);
  EXPECT_GT(summary.bytes, 0);

  db::SqliteConnection copy(folder / "copy.sqlite");
  source->run([&](db::Connection& original) {
    EXPECT_EQ(schemaVersion(copy), schemaVersion(original));
    const char* const catalogue = "SELECT type, name, tbl_name, sql FROM sqlite_master ORDER BY type, name";
    EXPECT_EQ(copy.query(catalogue), original.query(catalogue));
    const DataPacket tables =
        original.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
    ASSERT_GE(tables.rows.size(), schemaTableNames().size());
    std::size_t rows = 0;
    for (const PacketRow& table : tables.rows) {
      const std::string name = table.values.at(0).toText();
      SCOPED_TRACE(name);
      const std::string select = "SELECT * FROM \"" + name + "\" ORDER BY rowid";
      const DataPacket expected = original.query(select);
      EXPECT_EQ(copy.query(select), expected);
      rows += expected.rows.size();
    }
    EXPECT_GT(rows, 100u) << "the demo should hold rows to compare";
  });
}

// The source is written after the demo was loaded (the item counter), and that write is still in
// its log when the copy is taken; the copy, served by the server objects, answers the same reads
// and counts on from the same number.
TEST(ServerBackup, RestoredCopyAnswersAsItsSource) {
  Folder folder("dlv_backup_restore");
  const DemoServer original = startDemoServer(fileDemoDatabase(folder / "demo.sqlite"));
  auto sourceAdmin = original.connect("ADMIN", "admin123");
  const Variant day(demoDay());
  const std::vector<Variant> plan = {"0001", "0001", "1002", "T2", day};
  const Variant counted = sourceAdmin->call("GetGerCodigo", plan);
  ASSERT_EQ(counted.kind(), VariantKind::Packet);

  backupDatabase(folder / "demo.sqlite", folder / "copy.sqlite");
  const DemoServer restored = startDemoServer(Database::open(folder / "copy.sqlite"));
  auto copyAdmin = restored.connect("ADMIN", "admin123");

  const std::vector<std::pair<const char*, std::vector<Variant>>> reads = {
      {"GetCompaninha", {"ABA", "0001", day}},
      {"GetVooTrecho", {"0001", "0001", day, "T"}},
      {"GetDelivery", {"0001", "0001", "1001", "T1", day}},
      {"GetServicoDel", {"0001", "1", "0001", "1001", "T1", day}},
      {"GetDeliveryRel", {day, "0001", "1001", "T1"}},
      {"getIdSitDel", {"0001", "2"}},
      {"GetGerCodigo", plan},  // a write: the next item number of each
  };
  for (const auto& [method, args] : reads) {
    SCOPED_TRACE(method);
    const Variant fromCopy = copyAdmin->call(method, args);
    EXPECT_GT(rowsOf(fromCopy), 0u) << fromCopy.debugString();
    EXPECT_EQ(fromCopy, sourceAdmin->call(method, args));
  }
}

TEST(ServerBackup, DatabasesWithoutTheDeliverySchemaAndPostgresAreRefused) {
  struct Case {
    const char* name;
    std::function<std::string(const Folder&)> source;  // the target, made in the folder
    const char* error;
  };
  const std::vector<Case> cases = {
      {"PostgreSQL", [](const Folder&) { return std::string("postgresql://dlv@127.0.0.1:1/dlv"); },
       "pg_dump"},
      {"PostgreSQL key-value", [](const Folder&) { return std::string("host=127.0.0.1 dbname=dlv"); },
       "pg_basebackup"},
      {"no delivery schema",
       [](const Folder& f) {
         db::SqliteConnection(f / "other.sqlite").execute("CREATE TABLE T (X INTEGER)");
         return f / "other.sqlite";
       },
       "holds no delivery schema"},
      {"broken version record",
       [](const Folder& f) {
         db::SqliteConnection c(f / "two.sqlite");
         c.execute("CREATE TABLE SCHEMA_VERSION (VERSAO INTEGER)");
         c.execute("INSERT INTO SCHEMA_VERSION VALUES (1), (2)");
         return f / "two.sqlite";
       },
       "two.sqlite': schemaVersion: table SCHEMA_VERSION holds 2 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder("dlv_backup_refused");
    const std::string target = c.source(folder);
    const std::vector<std::string> before = folder.names();
    try {
      backupDatabase(target, folder / "copy.sqlite");
      ADD_FAILURE() << "the backup was not refused";
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.error));
    }
    EXPECT_EQ(folder.names(), before);
  }
}

}  // namespace
}  // namespace dlv::server
