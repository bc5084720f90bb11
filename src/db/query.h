// Query: a read-only SQL query with one text per dialect and parameters by name, opened into a
// client data set: the house dual-dialect query in this system's form.
//
// - Texts: one per dialect (SQLite, PostgreSQL) and a generic text used for a dialect that has
//   none of its own.
// - Parameters by name, letter case ignored: `query.param("CDFILIAL") = "0001"`. A parameter the
//   text names but that was never set is refused when the query opens; setting it to null is
//   the way to say "no value". Values are always bound, never written into the text.
// - open() runs the text of the connection's dialect and loads the rows into the data set the
//   query owns (or into a data set the caller gives). Opening an open query reopens it.
// - Read-only: the owned data set refuses edit, insert, append and delete (its before-events
//   throw DataSetError naming the query), and its fields are marked readOnly. A data set given
//   by the caller is only loaded; what it allows stays the caller's choice.
// - Declared fields (declareField) fix the names, types, sizes, labels and visibility the owned
//   data set shows, whatever the database reports; without them the result columns decide.
//
// Thread-compatible, like the data set it owns.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/client_data_set.h"
#include "db/connection.h"

namespace dlv::db {

class Query {
 public:
  explicit Query(std::string name = {}, Connection* connection = nullptr);
  Query(Query&&) noexcept;
  Query& operator=(Query&&) noexcept;
  ~Query();

  const std::string& name() const { return name_; }
  Connection* connection() const { return connection_; }
  void setConnection(Connection* connection) { connection_ = connection; }

  // SQL texts.
  void setSql(std::string generic) { generic_ = std::move(generic); }
  void setSql(Dialect dialect, std::string text) { dialectSql_[dialect] = std::move(text); }
  // The text for a dialect: its own, else the generic one; throws DbError when there is neither.
  const std::string& sqlFor(Dialect dialect) const;

  // Parameters.
  Variant& param(std::string_view name) { return params_[name]; }
  const Params& params() const { return params_; }
  void clearParams() { params_.clearValues(); }

  // Fields the owned data set shows, in order.
  Field& declareField(FieldDef def, std::string displayLabel = {}, bool visible = true);

  // Runs the query on its connection and loads the rows into the owned data set. Throws DbError
  // (the data set stays closed) when there is no connection or the database refuses the text.
  void open();
  // Loads the rows into `target` instead; the owned data set is left closed.
  void open(ClientDataSet& target);
  void close();
  bool active() const;
  bool isEmpty() const;  // also true when closed

  ClientDataSet& dataSet() { return *dataSet_; }
  const ClientDataSet& dataSet() const { return *dataSet_; }
  Field& fieldByName(std::string_view name) const { return dataSet_->fieldByName(name); }

 private:
  DataPacket run() const;
  void installReadOnlyGuards();

  std::string name_;
  Connection* connection_ = nullptr;
  std::string generic_;
  std::map<Dialect, std::string> dialectSql_;
  Params params_;
  std::unique_ptr<ClientDataSet> dataSet_;
};

}  // namespace dlv::db
