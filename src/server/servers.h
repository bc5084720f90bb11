// Every object of the application server, registered on one dispatcher: the delivery server
// "Dlv25200.rdmManuDelivery" with its read methods, the price calculation and the writes of
// deliveries, flight plans and service lines, and the authorization server "Gam.rdmAutoriza" (Autoriza,
// and ConfirmaOperador, whose tokens the writes take).
// dlv-server and the in-process servers of the tests and the scenario runner use this one function,
// so they serve the same methods.
#pragma once

#include <memory>

#include "rpc/dispatcher.h"
#include "server/database.h"

namespace dlv::server {

void registerServers(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database);

}  // namespace dlv::server
