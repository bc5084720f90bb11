// The two databases the db tests run on. Each test gets a fresh, empty database of its own:
// SQLite a new file in the test's temporary folder, PostgreSQL a new schema in the database that
// DLV_TEST_PG names (scripts/pg-test-cluster starts one). Without DLV_TEST_PG, or when its
// server cannot be reached, the PostgreSQL tests skip and say why.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "db/connection.h"
#include "db/postgres_connection.h"
#include "db/sqlite_connection.h"

namespace dlv::db::testing {

inline std::string uniqueSuffix() {
  static std::atomic<int> counter{0};
  return std::to_string(::getpid()) + "_" + std::to_string(++counter);
}

class SqliteBackend {
 public:
  static constexpr const char* kName = "SQLite";

  // Null with `skipReason` set when the database is not available (never for SQLite).
  std::unique_ptr<Connection> open(std::string& /*skipReason*/) {
    path_ = std::filesystem::path(::testing::TempDir()) / ("dlv_db_test_" + uniqueSuffix() + ".sqlite");
    return connectAgain();
  }
  // A second session on the same database.
  std::unique_ptr<Connection> connectAgain() { return std::make_unique<SqliteConnection>(path_.string()); }
  void cleanup() {
    std::error_code ignored;  // a file left behind in the temp folder harms no later test
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      std::filesystem::remove(path_.string() + suffix, ignored);
    }
  }

 private:
  std::filesystem::path path_;
};

class PostgresBackend {
 public:
  static constexpr const char* kName = "PostgreSQL";

  std::unique_ptr<Connection> open(std::string& skipReason) {
    const char* target = std::getenv("DLV_TEST_PG");
    if (target == nullptr || *target == '\0') {
      skipReason =
          "PostgreSQL test skipped: DLV_TEST_PG is not set (scripts/pg-test-cluster start DIR PORT prints a "
          "connection string for it)";
      return nullptr;
    }
    conninfo_ = target;
    std::unique_ptr<Connection> connection;
    try {
      connection = std::make_unique<PostgresConnection>(conninfo_);
    } catch (const DbError& e) {
      skipReason =
          std::string("PostgreSQL test skipped: the server DLV_TEST_PG names cannot be reached: ") + e.what();
      return nullptr;
    }
    schema_ = "dlv_test_" + uniqueSuffix();
    connection->execute("CREATE SCHEMA " + schema_);
    connection->execute("SET search_path TO " + schema_);
    admin_ = std::make_unique<PostgresConnection>(conninfo_);
    return connection;
  }
  std::unique_ptr<Connection> connectAgain() {
    auto connection = std::make_unique<PostgresConnection>(conninfo_);
    connection->execute("SET search_path TO " + schema_);
    return connection;
  }
  void cleanup() {
    if (admin_) admin_->execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }

 private:
  std::string conninfo_;
  std::string schema_;
  std::unique_ptr<Connection> admin_;
};

using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;

class BackendNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return T::kName;
  }
};

// Fixture: db() is a fresh database of the backend.
template <typename Backend>
class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    db_ = backend_.open(reason);
    if (!db_) GTEST_SKIP() << reason;
  }
  void TearDown() override {
    db_.reset();
    backend_.cleanup();
  }

  Connection& db() { return *db_; }
  Dialect dialect() const { return db_->dialect(); }
  const char* blobType() const { return db_->dialect() == Dialect::PostgreSQL ? "BYTEA" : "BLOB"; }

  Backend backend_;
  std::unique_ptr<Connection> db_;
};

}  // namespace dlv::db::testing
