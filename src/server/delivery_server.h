// The delivery application server's read side: server object "Dlv25200.rdmManuDelivery" with
// every method that reads (the screens' look-ups and loads), each with its arguments declared.
//
// Arguments are fitted before they are used: branch and airline codes to width 4, flight number
// and leg code to width 5, delivery locations to 10, service codes to 10 (house Ajusta, the form
// the codes are stored in). A flight-plan date selects the legs planned on that day, whatever
// the hour. A delivery number travels as text in plain digits; anything else is refused naming
// the method. An operator argument must be the session's operator.
//
// Every answer is a data packet shaped exactly as the screen's data set declares it (see the
// field tables in delivery_server.cpp); GetServicoDel answers an array of two packets.
// Texts the server forms:
//   NUMERO      (deliveries, flight services) the document number when the branch numbers its
//               documents (PARAMGERAL.IDUTSEQNUMRE "S"), else the delivery number in plain digits;
//   DSDELIVERY  the delivery number, " - ", then "Delivery Nacional" or "Delivery Internacional";
//   SGTRECHO    the leg's origin base, " - ", its destination base ("GRU - SDU").
//
// Thread-safe once registered: each call takes its own connection from the Database.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/data_packet.h"
#include "rpc/dispatcher.h"
#include "server/database.h"

namespace dlv::server {

inline constexpr const char* kDeliveryServerName = "Dlv25200.rdmManuDelivery";

void registerDeliveryServer(rpc::Dispatcher& dispatcher, std::shared_ptr<Database> database);
// The same, for a database the caller keeps alive as long as the dispatcher serves.
void registerDeliveryServer(rpc::Dispatcher& dispatcher, Database& database);

// The field declarations of the packets the server answers, by data set name ("cdsDelivery",
// "cdsServicoDel", ...); for tests and for the write side that shares them. Throws
// std::out_of_range for a name the server does not fill.
const std::vector<FieldDef>& packetFields(const std::string& dataSetName);

// The delivery number of a text argument: plain digits, blanks at both ends ignored; nullopt for
// an empty text. Throws rpc::CallError naming `method` for anything else.
std::optional<std::int64_t> deliveryNumberArg(const Variant& text, const std::string& method);

// The display texts the server forms (see above); DSDELIVERY and SGTRECHO in the forms of
// contract/display_texts.h, which the screens share.
std::string deliveryDisplayNumber(std::int64_t delivery, std::string_view documentNumber,
                                  std::string_view numbersDocuments);
std::string deliveryDescription(std::int64_t delivery, std::string_view nationality);

}  // namespace dlv::server
