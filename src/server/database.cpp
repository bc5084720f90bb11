/*
 * Lends pooled connections to calls and tracks which thread holds which, so a nested call finds
 * the one already lent. A call goes through acquire(), which takes an idle connection or makes
 * one, and ends in release(), reached through the Lease destructor. idle_ and made_ are shared
 * under mutex_, with made_ counting lent connections as well as idle ones; the held list belongs
 * to one thread and needs no lock.
 */
#include "server/database.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

namespace dlv::server {

namespace {

// The connections this thread holds, innermost last: few, and looked up by their database.
thread_local std::vector<std::pair<const Database*, db::Connection*>> heldConnections;

}  // namespace

db::Connection* Database::heldHere() const {
  for (auto it = heldConnections.rbegin(); it != heldConnections.rend(); ++it) {
    if (it->first == this) return it->second;
  }
  return nullptr;
}

Database::Holding::Holding(const Database& owner, db::Connection& connection) {
  heldConnections.emplace_back(&owner, &connection);
}

// Holdings are scoped objects of one thread, so they end in reverse order and the last entry is
// this one's.
Database::Holding::~Holding() { heldConnections.pop_back(); }

std::shared_ptr<Database> Database::open(const std::string& target, std::size_t postgresPoolSize) {
  const bool postgres = db::isPostgresTarget(target);
  std::unique_ptr<db::Connection> first = db::openConnection(target);
  auto database =
      std::make_shared<Database>([target] { return db::openConnection(target); },
                                 postgres ? db::Dialect::PostgreSQL : db::Dialect::SQLite, postgresPoolSize);
  database->release(std::move(first));
  {
    // release() only files the connection; without this count a pool of one would open a second.
    std::lock_guard lock(database->mutex_);
    database->made_ = 1;
  }
  return database;
}

Database::Database(Factory factory, db::Dialect dialect, std::size_t poolSize)
    : factory_(std::move(factory)),
      dialect_(dialect),
      maxConnections_(dialect == db::Dialect::SQLite ? 1 : (poolSize == 0 ? 1 : poolSize)) {
  if (!factory_) throw std::invalid_argument("Database: the connection factory is empty");
}

Database::~Database() = default;

std::unique_ptr<db::Connection> Database::acquire() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [this] { return !idle_.empty() || made_ < maxConnections_; });
  if (!idle_.empty()) {
    std::unique_ptr<db::Connection> connection = std::move(idle_.back());
    idle_.pop_back();
    return connection;
  }
  // The slot is claimed before unlocking, so other threads cannot exceed the limit while the
  // factory runs without the lock.
  ++made_;
  lock.unlock();
  try {
    std::unique_ptr<db::Connection> connection = factory_();
    if (!connection) throw std::runtime_error("Database: the connection factory gave no connection");
    return connection;
  } catch (...) {
    lock.lock();
    // Gives the slot back and wakes a waiter, which may then try the factory itself.
    --made_;
    freed_.notify_one();
    throw;
  }
}

void Database::release(std::unique_ptr<db::Connection> connection) {
  std::lock_guard lock(mutex_);
  if (connection) {
    idle_.push_back(std::move(connection));
  } else {
    // A null connection is one that was dropped: its slot becomes free for a new one.
    --made_;
  }
  freed_.notify_one();
}

Database::Lease::Lease(Database& owner) : owner_(owner), connection_(owner.acquire()) {}

Database::Lease::~Lease() {
  if (connection_ && connection_->inTransaction()) {
    // Only an exception leaves a transaction open here; what it wrote must not stay.
    try {
      connection_->rollback();
    } catch (const std::exception& e) {
      spdlog::error("database: rollback after a failed call failed, connection dropped: {}", e.what());
      connection_.reset();
    }
  }
  owner_.release(std::move(connection_));
}

}  // namespace dlv::server
