// Shared fixture of the rpc tests: a dispatcher with a small delivery server object and two
// operators, a real server on 127.0.0.1 (ephemeral port), and helpers to build data packets.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/data_packet.h"
#include "core/variant.h"
#include "rpc/dispatcher.h"
#include "rpc/server.h"
#include "rpc/session.h"

namespace dlv::rpc::testing {

inline constexpr const char* kDeliveryObject = "Dlv25200.rdmManuDelivery";
inline constexpr const char* kAuthObject = "Gam.rdmAutoriza";

// A packet shaped like the leg's deliveries: `fields` fields of mixed types, `rows` rows.
inline DataPacket deliveryPacket(int rows, int fields = 25) {
  DataPacket p;
  for (int f = 0; f < fields; ++f) {
    FieldDef def;
    def.name = "F" + std::to_string(f);
    def.type = f % 4 == 0   ? FieldType::String
               : f % 4 == 1 ? FieldType::Float
               : f % 4 == 2 ? FieldType::DateTime
                            : FieldType::Integer;
    def.size = def.type == FieldType::String ? 40 : 0;
    def.origin = "DELIVERY.F" + std::to_string(f);
    p.fields.push_back(def);
  }
  for (int r = 0; r < rows; ++r) {
    PacketRow row;
    for (int f = 0; f < fields; ++f) {
      switch (p.fields[static_cast<std::size_t>(f)].type) {
        case FieldType::String:
          row.values.emplace_back("Delivery " + std::to_string(r) + " ç " + std::to_string(f));
          break;
        case FieldType::Float:
          row.values.emplace_back(r * 10.25 + f);
          break;
        case FieldType::DateTime:
          row.values.emplace_back(DateTime::fromParts(2026, 12, 1 + r % 28, 10, f % 60));
          break;
        default:
          row.values.emplace_back(std::int64_t{r * 1000 + f});
          break;
      }
    }
    p.rows.push_back(std::move(row));
  }
  return p;
}

// The dispatcher every test shares the shape of:
//   Echo(any...)                  returns its arguments as an array (one argument: that argument)
//   GetDelivery(text x4, date)    a 20-row packet whose first cell names the branch argument
//   Sum(whole number, float)      their sum, as a float
//   Refuse(text)                  throws its argument as the error text
//   getGOCanExpDelSAP(text, text) refuses an operator other than the session's
//   Whoami()                      the session's operator
// and on "Gam.rdmAutoriza": Autoriza(text) -> true.
// Failed logins are slowed down only a little, so that tests of refusals stay quick.
inline SessionOptions quickSessions() {
  SessionOptions options;
  options.failureDelayBase = std::chrono::milliseconds(1);
  options.failureDelayMax = std::chrono::milliseconds(4);
  return options;
}

inline std::shared_ptr<Dispatcher> makeDispatcher(SessionOptions options = quickSessions()) {
  auto auth = std::make_shared<InMemoryAuthenticator>();
  auth->add("C", "secret");
  auth->add("D", "other");
  auto sessions = std::make_shared<SessionManager>(auth, options);
  auto d = std::make_shared<Dispatcher>(sessions);
  d->object(kDeliveryObject)
      .add("Echo",
           [](CallContext&, const std::vector<Variant>& args) {
             return args.size() == 1 ? args[0] : Variant(Variant::Array(args));
           })
      .add("GetDelivery", {ArgKind::Text, ArgKind::Text, ArgKind::Text, ArgKind::Text, ArgKind::Date},
           [](CallContext&, const std::vector<Variant>& args) {
             DataPacket p = deliveryPacket(20);
             p.rows[0].values[0] = Variant("branch " + args[0].textRef());
             return Variant(std::move(p));
           })
      .add("Sum", {ArgKind::Int, ArgKind::Float},
           [](CallContext&, const std::vector<Variant>& args) {
             if (args[1].kind() != VariantKind::Float)
               throw std::logic_error("Sum: float argument not converted");
             return Variant(static_cast<double>(args[0].toInt()) + args[1].toFloat());
           })
      .add("Refuse", {ArgKind::Text},
           [](CallContext&, const std::vector<Variant>& args) -> Variant {
             throw std::runtime_error(args[0].textRef());
           })
      .add("getGOCanExpDelSAP", {ArgKind::Text, ArgKind::Text},
           [](CallContext& ctx, const std::vector<Variant>& args) {
             ctx.requireOperator(args[1]);
             return Variant("allowed for " + ctx.operatorCode());
           })
      .add("Whoami", {},
           [](CallContext& ctx, const std::vector<Variant>&) { return Variant(ctx.operatorCode()); });
  d->object(kAuthObject).add("Autoriza", {ArgKind::Text}, [](CallContext&, const std::vector<Variant>&) {
    return Variant(true);
  });
  return d;
}

struct RunningServer {
  std::shared_ptr<Dispatcher> dispatcher;
  std::unique_ptr<Server> server;

  explicit RunningServer(ServerOptions options = {}, SessionOptions sessionOptions = quickSessions())
      : dispatcher(makeDispatcher(sessionOptions)) {
    options.address = "127.0.0.1";
    options.port = 0;
    server = std::make_unique<Server>(dispatcher, options);
    server->start();
  }
  std::uint16_t port() const { return server->port(); }
};

}  // namespace dlv::rpc::testing
