// The server's database seam: one SQLite connection at a time, a bounded pool otherwise, and no
// transaction left open by a failed call.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "db/sqlite_connection.h"
#include "server/database.h"

namespace dlv::server {
namespace {

// The process id keeps two runs of the test program at the same time from sharing a file.
std::string tempPath(const char* name) {
  return (std::filesystem::path(::testing::TempDir()) /
          (std::string(name) + "_" + std::to_string(::getpid()) + ".sqlite"))
      .string();
}

// Runs `threads` x `calls` calls at once; the most calls seen inside run() at the same moment.
int mostAtOnce(Database& database, int threads, int calls) {
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  {
    // The jthreads join when this block ends, so the maximum is read only after the last call has
    // finished.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&] {
        for (int i = 0; i < calls; ++i) {
          database.run([&](db::Connection&) {
            const int now = ++inside;
            int seen = most.load();
            while (now > seen && !most.compare_exchange_weak(seen, now)) {
            }
            // Keeps the connection lent out for a moment; without it calls could finish too
            // quickly to overlap, and the count would prove little.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --inside;
            return 0;
          });
        }
      });
    }
  }
  return most.load();
}

TEST(ServerDatabase, SqliteLendsItsOneConnectionToOneCallAtATime) {
  const std::string path = tempPath("dlv_server_db_one");
  std::atomic<int> made{0};
  Database database(
      [&] {
        ++made;
        return std::make_unique<db::SqliteConnection>(path);
      },
      db::Dialect::SQLite, 8);
  // A pool of 8 was asked for, but the SQLite dialect brings it down to one. The 6 x 5 = 30 calls
  // below then share the single connection made.
  EXPECT_EQ(database.poolSize(), 1u);
  EXPECT_EQ(mostAtOnce(database, 6, 5), 1);
  EXPECT_EQ(made.load(), 1);
  std::filesystem::remove(path);
}

TEST(ServerDatabase, PostgresPoolNeverGrowsPastItsSize) {
  std::atomic<int> made{0};
  Database database(
      [&] {
        ++made;
        // Only the dialect says PostgreSQL. The connections are in-memory SQLite ones, which is
        // enough because the test looks at the pool and runs no SQL.
        return std::make_unique<db::SqliteConnection>(":memory:");
      },
      db::Dialect::PostgreSQL, 3);
  const int most = mostAtOnce(database, 8, 6);
  EXPECT_LE(most, 3);
  EXPECT_GE(most, 2);  // calls do run side by side
  EXPECT_LE(made.load(), 3);
}

TEST(ServerDatabase, AFailedCallLeavesNoTransactionBehind) {
  const std::string path = tempPath("dlv_server_db_rollback");
  auto database = Database::open(path);
  database->run([](db::Connection& c) { return c.execute("CREATE TABLE T (X INTEGER)"); });
  EXPECT_THROW(database->run([](db::Connection& c) -> int {
    // The exception leaves the callback with a transaction open and a row inserted, so run()
    // itself has to roll back before the connection is lent again.
    c.begin();
    c.execute("INSERT INTO T (X) VALUES (1)");
    throw std::runtime_error("the call failed half way");
  }),
               std::runtime_error);
  database->run([](db::Connection& c) {
    EXPECT_FALSE(c.inTransaction());
    EXPECT_EQ(c.query("SELECT COUNT(*) FROM T").rows.at(0).values.at(0).toInt(), 0);
    return 0;
  });
  // SQLite may keep a log and a shared memory file beside the database. Removing a file that does
  // not exist is no error here.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

TEST(ServerDatabase, OpenNamesATargetItCannotOpen) {
  EXPECT_THROW(Database::open("/nonexistent-dir/x/y.sqlite"), std::exception);
}

}  // namespace
}  // namespace dlv::server
