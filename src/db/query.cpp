/*
 * Pairs one SQL statement per dialect with a client data set that refuses changes. Opening picks
 * the text for the connection's dialect, runs it with the bound parameters and loads the packet
 * into the owned or the caller's data set. The guards are installed once, at construction, and
 * stay with the owned data set.
 */
#include "db/query.h"

namespace dlv::db {

Query::Query(std::string name, Connection* connection)
    : name_(std::move(name)), connection_(connection), dataSet_(std::make_unique<ClientDataSet>(name_)) {
  installReadOnlyGuards();
}

Query::Query(Query&&) noexcept = default;
Query& Query::operator=(Query&&) noexcept = default;
Query::~Query() = default;

void Query::installReadOnlyGuards() {
  // The name is captured by value, not through `this`, so the guards still work after the Query is
  // moved.
  auto refuse = [name = name_](const char* operation) {
    return [name, operation](ClientDataSet&) {
      throw DataSetError("query " + (name.empty() ? std::string("(unnamed)") : name) +
                         " is read-only: " + operation + " is refused");
    };
  };
  dataSet_->beforeEdit = refuse("edit");
  dataSet_->beforeInsert = refuse("insert");
  dataSet_->beforeDelete = refuse("delete");
}

const std::string& Query::sqlFor(Dialect dialect) const {
  // An empty dialect text counts as none and falls back to the generic one.
  if (auto it = dialectSql_.find(dialect); it != dialectSql_.end() && !it->second.empty()) return it->second;
  if (generic_.empty()) {
    throw DbError("query " + name_ + " has no SQL text for " + dialectName(dialect), {});
  }
  return generic_;
}

Field& Query::declareField(FieldDef def, std::string displayLabel, bool visible) {
  Field& field = dataSet_->addField(std::move(def));
  field.displayLabel = std::move(displayLabel);
  field.visible = visible;
  field.readOnly = true;
  return field;
}

DataPacket Query::run() const {
  if (connection_ == nullptr) throw DbError("query " + name_ + " has no connection to run on", {});
  return connection_->query(sqlFor(connection_->dialect()), params_);
}

void Query::open() {
  // Closed before running, so a failing run leaves no old rows showing.
  dataSet_->close();
  DataPacket packet = run();
  dataSet_->loadPacket(packet);
  // Fields that come from the result columns never passed through declareField, so they are marked
  // here.
  for (int i = 0; i < dataSet_->fieldCount(); ++i) dataSet_->field(i).readOnly = true;
}

void Query::open(ClientDataSet& target) {
  dataSet_->close();
  target.loadPacket(run());
}

void Query::close() { dataSet_->close(); }

bool Query::active() const { return dataSet_->active(); }

bool Query::isEmpty() const { return !dataSet_->active() || dataSet_->isEmpty(); }

}  // namespace dlv::db
