// Demo data: a small catering operation in which every situation and every refusal of the
// delivery screens can be met. Deterministic relative to the date it is given: the same `today`
// gives the same rows (password hashes aside, which carry random salts).
//
// loadDemoData() needs a database at kSchemaVersion (createSchema) that holds no branch yet, and
// writes everything in one transaction; it refuses anything else with std::runtime_error naming
// the reason, leaving the database as it was. What the demo holds is described at the top of
// demo_data.cpp (operators and passwords included).
//
// Thread safety: no state of its own; the Connection is used by one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "core/date_time.h"
#include "db/connection.h"

namespace dlv::server {

struct DemoOperator {
  std::string code;
  std::string name;
  std::string password;  // what the demo operator types; only its hash is stored
  std::vector<std::string> groups;
};

// The operators loadDemoData() creates, with the passwords they log in with.
const std::vector<DemoOperator>& demoOperators();

void loadDemoData(db::Connection& connection, DateTime today);

}  // namespace dlv::server
