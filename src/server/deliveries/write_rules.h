// Rules the write methods share: the situation paths of a delivery, the billing block, who may
// reopen or cancel a SAP export, and the texts of the refusals. Internal to the write side.
//
// Every function runs on the connection it is given (inside the caller's transaction) and refuses
// by throwing rpc::CallError with a text the screens show unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/date_time.h"
#include "core/variant.h"
#include "db/connection.h"
#include "server/deliveries/delivery_writes.h"

namespace dlv::server {

// "18/12/2026".
std::string brazilianDate(DateTime at);

// "O delivery 12 foi alterado por outro usuário. Atualize os dados e tente novamente."
std::string deliveryConflictText(std::int64_t number);

// Whether the operator belongs to a GROPERFECHA group of the branch (may reopen).
bool mayReopen(db::Connection& c, const std::string& branch, const std::string& operatorCode);
// Whether the operator belongs to a GOCANEXPDELSAP group of the branch (may cancel a SAP export).
bool mayCancelSapExport(db::Connection& c, const std::string& branch, const std::string& operatorCode);

// The situation of a delivery going from `stored` to `target` with the fields `changed`:
// refuses billed and cancelled deliveries, a closed one but for a permitted reopening, and any
// path but 1 -> 4 (with service lines) from an open one.
void checkSituationChange(db::Connection& c, const std::string& branch, std::int64_t number,
                          const std::string& stored, const std::string& target,
                          const std::vector<std::string>& changed, const std::string& operatorCode);

// The billing block for a change of a leg planned at `planned` (see delivery_writes.h): refused
// with kBlockedPeriodText unless the date lies after the block date or the call carries a live
// confirmation for the branch.
void requireOutsideBlockOrConfirmed(const std::string& branch, DateTime planned, const Variant& blockDate,
                                    const Variant& group, const ChangeContext& context);

}  // namespace dlv::server
