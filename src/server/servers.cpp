#include "server/servers.h"

#include "server/authorization.h"
#include "server/confirmation.h"
#include "server/deliveries/delivery_writes.h"
#include "server/delivery_server.h"
#include "server/lines/service_lines.h"
#include "server/pricing/pricing.h"

namespace dlv::server {

void registerServers(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database) {
  registerDeliveryServer(dispatcher, database);
  rpc::ServerObject& delivery = dispatcher.object(kDeliveryServerName);
  using rpc::ArgKind;
  // K (branch, airline, flight, leg, flight-plan date), CDCLASSE, DTEMISDEL, CDSERVICO,
  // QTATUAPRODSP, IDTIPMANUALSP, QTSESBYPRSP.
  delivery.add("CalculaPreco",
               {ArgKind::Text, ArgKind::Text, ArgKind::Text, ArgKind::Text, ArgKind::Date, ArgKind::Text,
                ArgKind::Any, ArgKind::Text, ArgKind::Float, ArgKind::Text, ArgKind::Float},
               [database](rpc::CallContext&, const std::vector<Variant>& args) {
                 return Variant(database->run([&](db::Connection& c) { return calculaPreco(c, args); }));
               });
  // CancelDeliv answers through the object's own GetDelivery: the reads come first. The writes
  // take the tokens that ConfirmaOperador issues.
  auto confirmations = std::make_shared<Confirmations>();
  registerDeliveryWriteMethods(delivery, database, confirmations);
  registerLineMethods(delivery, database, confirmations);
  registerAuthorizationServer(dispatcher, database);
  registerConfirmation(dispatcher, database, confirmations);
}

}  // namespace dlv::server
