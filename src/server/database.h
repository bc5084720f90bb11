// Database: how the delivery server reaches its database. Every server method runs its queries
// through run(), which lends it one connection for the length of the call.
//
// - SQLite has one writer: the whole server shares ONE connection, and run() holds it under a
//   mutex, so calls reach the database one at a time (SQLite would serialise the writes anyway;
//   one connection also keeps transactions of different calls from meeting at all).
// - PostgreSQL gets a small pool: up to `poolSize` connections, made on demand; a call waits for a
//   free one when all are lent out.
// - A call that throws while its connection is inside a transaction gets that transaction rolled
//   back before the connection is lent again; a connection that cannot even roll back is dropped.
// - A run() inside a run() of the same database on the same thread gets the connection the outer
//   one holds, inside its transaction if one is open: a write reads its answer before it commits,
//   so that a change whose answer cannot be sent is rolled back rather than stored.
//
// Thread-safe: run() may be called from any number of threads at once.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/connection.h"

namespace dlv::server {

class Database {
 public:
  using Factory = std::function<std::unique_ptr<db::Connection>()>;

  // A SQLite path or a PostgreSQL connection string (as db::openConnection reads them). The first
  // connection is opened at once, so a wrong target fails here, naming it.
  static std::shared_ptr<Database> open(const std::string& target, std::size_t postgresPoolSize = 4);

  // Connections made by `factory`, all of `dialect`; SQLite always gets a pool of one.
  Database(Factory factory, db::Dialect dialect, std::size_t poolSize);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  db::Dialect dialect() const { return dialect_; }
  std::size_t poolSize() const { return maxConnections_; }

  // Runs `work` with a connection of its own for the duration of the call.
  template <typename Work>
  auto run(Work&& work) -> decltype(work(std::declval<db::Connection&>())) {
    if (db::Connection* held = heldHere()) return work(*held);
    Lease lease(*this);
    Holding holding(*this, lease.connection());
    return work(lease.connection());
  }

 private:
  // The connection this thread holds of this database, if any.
  db::Connection* heldHere() const;
  // Marks the connection as held by this thread for as long as it lives.
  class Holding {
   public:
    Holding(const Database& owner, db::Connection& connection);
    ~Holding();
    Holding(const Holding&) = delete;
    Holding& operator=(const Holding&) = delete;
  };

  class Lease {
   public:
    explicit Lease(Database& owner);
    ~Lease();
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    db::Connection& connection() { return *connection_; }

   private:
    Database& owner_;
    std::unique_ptr<db::Connection> connection_;
  };

  std::unique_ptr<db::Connection> acquire();
  void release(std::unique_ptr<db::Connection> connection);

  Factory factory_;
  db::Dialect dialect_;
  std::size_t maxConnections_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<db::Connection>> idle_;
  std::size_t made_ = 0;  // connections in existence, idle or lent
};

}  // namespace dlv::server
