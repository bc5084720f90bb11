// The write side of deliveries and flight plans on the demo data of a fixed day, on SQLite and
// (when DLV_TEST_PG is set) PostgreSQL: each test gets a fresh demo database, because every test
// writes. Calls go in process through a Dispatcher with logged-in sessions.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/data_packet.h"
#include "db/db_backends.h"
#include "db/sqlite_connection.h"
#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/database.h"
#include "server/deliveries/delivery_writes.h"
#include "server/delivery_server.h"
#include "server/demo/demo_data.h"
#include "server/packet_shape.h"
#include "server/schema/schema.h"
#include "server/server_fixture.h"
#include "server/value_limits.h"

namespace dlv::server::testing {
namespace {

using db::testing::BackendNames;
using db::testing::Backends;

DateTime demoDay() { return DateTime::fromParts(2026, 12, 18); }
// The clock handed to the write methods, fixed so that stored time stamps can be compared exactly.
DateTime clockTime() { return DateTime::fromParts(2026, 12, 18, 10, 30, 0); }
// The offset counts days from demoDay(): day(-1) is 17 December, day(1) is 19 December.
Variant day(int offset = 0) { return Variant(demoDay().addDays(offset)); }

// The text goes in unescaped, so callers write the RTF escapes themselves, such as \'e7 for an
// accented letter.
Blob rtf(const std::string& text) { return Blob{"{\\rtf1\\ansi " + text + "\\par}"}; }

// A leg of the demo: branch, airline, flight, leg, day offset.
struct Leg {
  const char* branch;
  const char* airline;
  const char* flight;
  const char* leg;
  // Days from demoDay(), not a day of the month: -1 means 17 December.
  int day;
  std::vector<Variant> args() const {
    // The order GetDelivery expects, and the first five arguments of CancelDeliv. The call is
    // qualified because the member `day` hides the function of that name here.
    return {branch, airline, flight, leg, ::dlv::server::testing::day(day)};
  }
};

const Leg kMain{"0001", "0001", "1001", "T1",
                0};  // deliveries 1 open, 2 billed, 3 cancelled, 4 closed, 5 exported
const Leg kGaleao{"0002", "0001", "1001", "T1", 0};    // branch whose deliveries may not change
const Leg kBlocked{"0003", "0001", "1001", "T1", -1};  // delivery 1, inside the blocked period
const Leg kBrasilia{"0003", "0001", "1001", "T1", 0};  // delivery 2, after the block date
const Leg kRecife{"0004", "0001", "1001", "T1", 0};    // integrated: 1 open, 2 closed
const Leg kRemote{"0001", "0001", "1002", "T2", 0};    // delivery 7, open, one line

using Edit = std::function<void(DataPacket&, PacketRow&)>;

// ASSERT_GE returns only from this function: an unknown field marks the test as failed and leaves
// the row as it was, but the caller goes on.
void set(const DataPacket& packet, PacketRow& row, const std::string& field, Variant value) {
  const int i = packet.fieldIndex(field);
  ASSERT_GE(i, 0) << field;
  row.values[static_cast<std::size_t>(i)] = std::move(value);
}

// The change packet of one loaded row, edited by `edit`.
DataPacket changeOf(const DataPacket& loaded, std::int64_t number, const Edit& edit) {
  // Keeps the field list of the loaded packet, so values stay matched to fields by position. The
  // loaded packet itself is not touched and can serve several changes.
  DataPacket change;
  change.fields = loaded.fields;
  const int nr = loaded.fieldIndex("NRDELIVERY");
  for (const PacketRow& row : loaded.rows) {
    // The number filters only packets that have NRDELIVERY. Flight plan packets lack it, so the
    // plan tests pass 0 and rely on the packet having a single row.
    if (nr >= 0 && row.values[static_cast<std::size_t>(nr)].toInt() != number) continue;
    // Current and original values start out equal, so whatever `edit` changes is the only
    // difference the server sees between them.
    PacketRow updated{RowKind::Updated, row.values, row.values};
    // The edit gets the packet as well as the row, because some cases add a field to the packet
    // itself. It runs before the row is appended.
    edit(change, updated);
    change.rows.push_back(updated);
  }
  // Catches a wrong number or a packet with more rows than expected; without it a refusal test
  // could pass on an empty change.
  EXPECT_EQ(change.rows.size(), 1u) << "no loaded row " << number;
  return change;
}

// Field and value are captured by copy, so the edit can sit in a case table and run long after the
// arguments are gone.
Edit setField(const std::string& field, Variant value) {
  return [field, value](DataPacket& p, PacketRow& r) { set(p, r, field, value); };
}

// The tests are written once and run for each backend in Backends. Saves and reads of deliveries
// go through logged-in sessions, while sql() and exec() go straight to the database to prepare a
// state or to check what was really stored.
template <typename Backend>
class DeliveryWritesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    database_ = dlv::server::testing::openDemoDatabase(backend_, 4, reason);
    // No database means the backend is not available in this run, for which the test is skipped
    // with the reason rather than failed.
    if (!database_) GTEST_SKIP() << reason;
    dispatcher_ = dlv::server::testing::makeTestDispatcher(database_);
    registerDeliveryServer(*dispatcher_, database_);
    // One store is shared by the write methods, which check tokens, and by the authorization
    // server, which issues and ends them. With two stores a token from ConfirmaOperador would be
    // unknown to setDelivery.
    auto confirmations = std::make_shared<Confirmations>();
    registerDeliveryWriteMethods(dispatcher_->object(kDeliveryServerName), database_, confirmations,
                                 [] { return clockTime(); });
    registerAuthorizationServer(*dispatcher_, database_);
    registerConfirmation(*dispatcher_, database_, confirmations);
  }

  // Releases from the outside in: the sessions, the dispatcher they call, then the database, so
  // that the backend cleans up last. It also runs after a skipped SetUp, where the pointers are
  // still null and resetting them does nothing.
  void TearDown() override {
    sessions_.clear();
    dispatcher_.reset();
    database_.reset();
    backend_.cleanup();
  }

  // A session of the demo operator (its password from the demo's list).
  rpc::TNetConnection& as(const std::string& op) {
    // Stays empty for a code that is not in the demo's list, so the login is then tried with an
    // empty password.
    std::string password;
    for (const DemoOperator& d : demoOperators()) {
      if (d.code == op) password = d.password;
    }
    // Each call logs in a new session, even for an operator who already has one. The fixture owns
    // it until TearDown.
    auto net = std::make_unique<rpc::TNetConnection>(kDeliveryServerName);
    net->setTransportFactory(rpc::inProcessTransportFactory(dispatcher_));
    net->connect();
    net->login(op, password);
    sessions_.push_back(std::move(net));
    return *sessions_.back();
  }

  // Returns a copy, which stays as loaded while later saves change the database; the tests of
  // concurrent saves depend on that.
  DataPacket deliveries(rpc::TNetConnection& net, const Leg& leg) {
    const Variant v = net.call("GetDelivery", leg.args());
    return v.packetRef();
  }
  DataPacket plan(rpc::TNetConnection& net, const Leg& leg, std::int64_t number) {
    // The number goes second and as text here, unlike in CancelDeliv, where it follows the five
    // arguments of the leg.
    const Variant v = net.call("GetServicoDel", {leg.branch, std::to_string(number), leg.airline, leg.flight,
                                                 leg.leg, day(leg.day)});
    // The answer is an array and the flight plan is its second element; at() throws if the array
    // is shorter.
    return v.arrayRef().at(1).packetRef();
  }

  // Reads past the server, so a check does not depend on what GetDelivery chooses to show.
  DataPacket sql(const std::string& text, const db::Params& params = {}) {
    return database_->run([&](db::Connection& c) { return c.query(text, params); });
  }
  // Writes past the server, without its rules: used to bring about states that the demo data does
  // not have.
  void exec(const std::string& text, const db::Params& params = {}) {
    database_->run([&](db::Connection& c) { return c.execute(text, params); });
  }
  Variant storedDelivery(const std::string& branch, std::int64_t number, const std::string& column) {
    // A column name cannot be a bound parameter, so it is joined into the text and must be a
    // literal of the test. Branch and number are bound.
    const DataPacket p = sql("SELECT " + column + " FROM DELIVERY WHERE CDFILIAL = :B AND NRDELIVERY = :N",
                             {{"B", branch}, {"N", number}});
    // Throws when the delivery does not exist, which fails the test instead of comparing against
    // an empty value.
    return p.rows.at(0).values.at(0);
  }

  // EncerraConfirmacao on the session of `net`.
  void endConfirmation(rpc::TNetConnection& net, const std::string& token) {
    // A second connection, to the authorization server, that borrows the session of `net`. A token
    // belongs to a session, so ending it from a login of its own would have no effect.
    rpc::TNetConnection autoriza(kAuthorizationServerName);
    autoriza.setSession(net);
    autoriza.connect();
    autoriza.call("EncerraConfirmacao", {token});
  }

  // ConfirmaOperador on the session of `net`.
  std::string confirm(rpc::TNetConnection& net, const std::string& branch, const std::string& op,
                      const std::string& password) {
    // The session is taken over from `net`, so the token is issued to it and not to `op`, who only
    // supplies code and password. The token goes on working on `net` after this connection is
    // gone.
    rpc::TNetConnection autoriza(kAuthorizationServerName);
    autoriza.setSession(net);
    autoriza.connect();
    return autoriza.call("ConfirmaOperador", {branch, op, password}).toText();
  }

  // The call must be refused with a text holding `expected`; the answer's text.
  std::string refused(rpc::TNetConnection& net, const std::string& method, std::vector<Variant> args,
                      const std::string& expected) {
    // Only rpc::ServerError counts as a refusal. Any other exception leaves this function and
    // fails the test, so a broken connection is not mistaken for a rule of the server.
    try {
      const Variant answer = net.call(method, args);
      // Records the failure without stopping, so in a table of cases the remaining ones still run.
      ADD_FAILURE() << method << " was accepted: " << answer.debugString();
    } catch (const rpc::ServerError& e) {
      EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
      return e.what();
    }
    // Reached only when the call was accepted, which has already been recorded as a failure.
    return {};
  }

  Backend backend_;
  std::shared_ptr<Database> database_;
  std::shared_ptr<rpc::Dispatcher> dispatcher_;
  // Held by pointer, so the references handed out by as() stay valid when the vector grows.
  std::vector<std::unique_ptr<rpc::TNetConnection>> sessions_;
};
TYPED_TEST_SUITE(DeliveryWritesTest, Backends, BackendNames);

// ---- setDelivery ----------------------------------------------------------------------------

TYPED_TEST(DeliveryWritesTest, SavesObservationAndMovementDateAndRaisesTheVersion) {
  // The fixture is a template, so its members are dependent names and need `this->` in every typed
  // test.
  auto& ana = this->as("ANA");
  // Read before the save, so the check at the end counts from whatever version the demo gave the
  // row.
  const Variant before = this->storedDelivery("0001", 1, "ROWVERSION");
  const DataPacket loaded = this->deliveries(ana, kMain);
  const DateTime moved = demoDay().addDays(1);
  ana.call("setDelivery", {changeOf(loaded, 1, [&](DataPacket& p, PacketRow& r) {
             set(p, r, "TXOBSDEL", rtf("Nova observa\\'e7\\'e3o"));
             set(p, r, "DTEMISDEL", moved);
           })});
  // The memo is compared byte for byte: its RTF escapes must come back as they were sent.
  EXPECT_EQ(this->storedDelivery("0001", 1, "TXOBSDEL").toText(), rtf("Nova observa\\'e7\\'e3o").bytes);
  EXPECT_EQ(this->storedDelivery("0001", 1, "DTEMISDEL").toDateTime(), moved);
  // Two fields were changed, but one save raises the version by one only.
  EXPECT_EQ(this->storedDelivery("0001", 1, "ROWVERSION").toInt(), before.toInt() + 1);
  // What GetDelivery shows now is what was saved.
  const DataPacket after = this->deliveries(ana, kMain);
  EXPECT_EQ(after.value(0, "TXOBSDEL").toText(), rtf("Nova observa\\'e7\\'e3o").bytes);
}

// Each crafted or refused change: the answer names the reason and nothing of it is stored.
struct RefusalCase {
  const char* name;
  // The operator whose session makes the call. ADMIN is used where the refusal must not be a
  // matter of permission.
  const char* op;
  Leg leg;
  std::int64_t number;
  // Turns the loaded row into the change to be refused. It may also alter the kind of the row or
  // the packet's field list.
  Edit edit;
  // A part of the answer's text, long enough to tell this reason from the others.
  const char* expected;
};

TYPED_TEST(DeliveryWritesTest, RefusedChangesStoreNothing) {
  const std::vector<RefusalCase> cases = {
      {"billed", "ADMIN", kMain, 2, setField("TXOBSDEL", rtf("x")), "O delivery 2 está faturado"},
      {"cancelled", "ADMIN", kMain, 3, setField("TXOBSDEL", rtf("x")), "O delivery 3 está cancelado"},
      {"closed", "ADMIN", kMain, 4, setField("DTEMISDEL", day(1)), "O delivery 4 está fechado"},
      {"field outside the list", "ADMIN", kMain, 1, setField("VRTOTDELIV", 1.0), "O campo VRTOTDELIV"},
      {"discount", "ADMIN", kMain, 1, setField("VRDESCCOND", 99.0), "O campo VRDESCCOND"},
      {"export mark", "ADMIN", kMain, 5, setField("IDDELIEXPSAP", "N"), "O campo IDDELIEXPSAP"},
      {"situation 1 to 2", "ADMIN", kMain, 1, setField("IDSITDEL", "2"), "não pode passar de 1 para 2"},
      {"situation 1 to 3", "ADMIN", kMain, 1, setField("IDSITDEL", "3"), "não pode passar de 1 para 3"},
      {"billed to open", "ADMIN", kMain, 2, setField("IDSITDEL", "1"), "O delivery 2 está faturado"},
      {"reopening without permission", "ANA", kMain, 4, setField("IDSITDEL", "1"),
       "Operador ANA não tem permissão"},
      {"reopening with another change", "CARLA", kMain, 4,
       [](DataPacket& p, PacketRow& r) {
         set(p, r, "IDSITDEL", "1");
         set(p, r, "TXOBSDEL", rtf("x"));
       },
       "O delivery 4 está fechado"},
      {"branch refuses changes", "ADMIN", kGaleao, 1, setField("TXOBSDEL", rtf("x")),
       "Alteração não permitida"},
      {"empty movement date", "ADMIN", kMain, 1, setField("DTEMISDEL", Variant()), "Data de movimento"},
      {"key changed", "ADMIN", kMain, 1, setField("NRDELIVERY", 2.0), "A chave do delivery 1"},
      {"unknown field", "ADMIN", kMain, 1,
       [](DataPacket& p, PacketRow& r) {
         // The field, its value and its original are added together, so the row still has one
         // value per field and the refusal is about the unknown field, not about the shape of the
         // packet.
         p.fields.push_back(FieldDef{"VRCUSTO", FieldType::Float});
         r.values.push_back(5.0);
         r.original.push_back(Variant());
       },
       "VRCUSTO"},
      {"blocked period", "ANA", kBlocked, 1, setField("TXOBSDEL", rtf("x")), kBlockedPeriodText},
      {"inserted row", "ADMIN", kMain, 1,
       [](DataPacket&, PacketRow& r) {
         // An inserted row has no earlier state, so its original values are dropped as well.
         r.kind = RowKind::Inserted;
         r.original.clear();
       },
       "Inclusão de delivery não permitida"},
      {"deleted row", "ADMIN", kMain, 1, [](DataPacket&, PacketRow& r) { r.kind = RowKind::Deleted; },
       "Exclusão de delivery não permitida"},
  };
  // The cases share one database. That works because a refused change stores nothing, so each case
  // finds the demo data as the first one did.
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto& net = this->as(c.op);
    const DataPacket loaded = this->deliveries(net, c.leg);
    // A snapshot of the whole table, not of one row: it also shows a change to another delivery or
    // a raised ROWVERSION.
    const DataPacket everything = this->sql("SELECT * FROM DELIVERY ORDER BY CDFILIAL, NRDELIVERY");
    this->refused(net, "setDelivery", {changeOf(loaded, c.number, c.edit)}, c.expected);
    EXPECT_EQ(this->sql("SELECT * FROM DELIVERY ORDER BY CDFILIAL, NRDELIVERY"), everything);
  }
}

TYPED_TEST(DeliveryWritesTest, APacketIsStoredWholeOrNotAtAll) {
  auto& admin = this->as("ADMIN");
  const DataPacket loaded = this->deliveries(admin, kMain);
  // The good row comes first and the billed one second. If rows were saved one by one without a
  // common transaction, delivery 1 would already hold "primeiro" when delivery 2 is refused.
  DataPacket change = changeOf(loaded, 1, setField("TXOBSDEL", rtf("primeiro")));
  change.rows.push_back(changeOf(loaded, 2, setField("TXOBSDEL", rtf("faturado"))).rows.at(0));
  this->refused(admin, "setDelivery", {change}, "O delivery 2 está faturado");
  EXPECT_EQ(this->storedDelivery("0001", 1, "TXOBSDEL").toText(),
            this->deliveries(admin, kMain).value(0, "TXOBSDEL").toText());
  // Needed besides the check above, which reads the stored memo on both sides and would agree on
  // either text.
  EXPECT_NE(this->storedDelivery("0001", 1, "TXOBSDEL").toText(), rtf("primeiro").bytes);
}

TYPED_TEST(DeliveryWritesTest, ClosingAndReopeningFollowThePermittedPaths) {
  auto& ana = this->as("ANA");
  // Situation 1 is open and 4 is closed. ANA may go from 1 to 4, but the way back needs a
  // permission that CARLA has.
  ana.call("setDelivery", {changeOf(this->deliveries(ana, kMain), 1, setField("IDSITDEL", "4"))});
  EXPECT_EQ(this->storedDelivery("0001", 1, "IDSITDEL").toText(), "4");

  // Loaded again after the closing, so the originals match the stored row and the refusal can only
  // come from the missing permission.
  this->refused(ana, "setDelivery", {changeOf(this->deliveries(ana, kMain), 1, setField("IDSITDEL", "1"))},
                "não tem permissão para cancelar o fechamento do delivery 1");
  EXPECT_EQ(this->storedDelivery("0001", 1, "IDSITDEL").toText(), "4");

  auto& carla = this->as("CARLA");
  carla.call("setDelivery", {changeOf(this->deliveries(carla, kMain), 1, setField("IDSITDEL", "1"))});
  EXPECT_EQ(this->storedDelivery("0001", 1, "IDSITDEL").toText(), "1");
}

TYPED_TEST(DeliveryWritesTest, ADeliveryWithoutLinesIsNotClosed) {
  // Delivery 7 has a single line in the demo; deleting it leaves the delivery itself in place,
  // still open.
  this->exec("DELETE FROM SERVPLANO WHERE CDFILIAL = '0001' AND NRDELIVERY = 7");
  auto& ana = this->as("ANA");
  // Going from 1 to 4 is allowed to ANA, as the test above shows, so the missing lines are what
  // stops it here.
  this->refused(ana, "setDelivery", {changeOf(this->deliveries(ana, kRemote), 7, setField("IDSITDEL", "4"))},
                "Não há serviço cadastrado no delivery 7");
  EXPECT_EQ(this->storedDelivery("0001", 7, "IDSITDEL").toText(), "1");
}

// Inside the blocked period: a member of the authorising group, or the confirmation of one
// carried in the packet, lets the change through; a wrong password or no group at all does not.
// A change inside the blocked period is stored only with a confirmation token of the session;
// the session operator's own group does not lift the block, and a branch without a group refuses.
TYPED_TEST(DeliveryWritesTest, BlockedPeriodNeedsAConfirmationOfTheGroup) {
  auto& ana = this->as("ANA");
  auto& bruno = this->as("BRUNO");
  // Loads the delivery anew for each change. The accepted saves alter the row, and a packet built
  // from an older load would be refused as a conflict instead of for the blocked period.
  auto observation = [&](rpc::TNetConnection& net, const std::string& text) {
    return Variant(changeOf(this->deliveries(net, kBlocked), 1, setField("TXOBSDEL", rtf(text))));
  };
  this->refused(ana, "setDelivery", {observation(ana, "sem")}, kBlockedPeriodText);
  // BRUNO belongs to the group, since his confirmation is accepted below, yet his own session
  // without a token is refused like any other.
  this->refused(bruno, "setDelivery", {observation(bruno, "grupo")}, kBlockedPeriodText);
  // An invented token with the right shape, 64 hexadecimal digits, so it fails because the store
  // does not know it and not because of its form.
  this->refused(ana, "setDelivery", {observation(ana, "inventado"), std::string(64, 'a')},
                kBlockedPeriodText);

  // The operator code is accepted in lower case and with blanks around it. BRUNO confirms, but the
  // token goes to ANA's session.
  const std::string token = this->confirm(ana, "0003", " bruno ", "bruno123");
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
  // The token travels as an extra last argument; without it the same call was refused above.
  ana.call("setDelivery", {observation(ana, "liberado"), token});
  EXPECT_EQ(this->storedDelivery("0003", 1, "TXOBSDEL").toText(), rtf("liberado").bytes);
  // The same save sequence goes on with the same token; another session cannot use it.
  ana.call("setDelivery", {observation(ana, "de novo"), token});
  // Even BRUNO, who gave the confirmation, cannot use the token from his own session.
  this->refused(bruno, "setDelivery", {observation(bruno, "roubado"), token}, kBlockedPeriodText);

  // The day after the block date is open to everyone, without a token.
  ana.call("setDelivery",
           {changeOf(this->deliveries(ana, kBrasilia), 2, setField("TXOBSDEL", rtf("livre")))});
  EXPECT_EQ(this->storedDelivery("0003", 2, "TXOBSDEL").toText(), rtf("livre").bytes);

  // Once the branch names no group, not even a live token lifts the block.
  const std::string again = this->confirm(ana, "0003", "BRUNO", "bruno123");
  // The token was issued while the branch still had its group. Removing the group afterwards shows
  // that the branch's setting is read at the write too, not just when the token is issued.
  this->exec("UPDATE PARAMCOMIS SET CDGRUPOPALTDEL = NULL WHERE CDFILIAL = '0003'");
  this->refused(ana, "setDelivery", {observation(ana, "ninguem"), again}, kBlockedPeriodText);
  // "de novo" was the last accepted text, so neither the stolen token nor the write without a
  // group changed the row.
  EXPECT_EQ(this->storedDelivery("0003", 1, "TXOBSDEL").toText(), rtf("de novo").bytes);
}

// ConfirmaOperador answers "" for every failure alike, and a failed confirmation replaces the
// session's last token by none.
TYPED_TEST(DeliveryWritesTest, ConfirmaOperadorRefusesWithoutSayingWhy) {
  auto& ana = this->as("ANA");
  const std::string token = this->confirm(ana, "0003", "BRUNO", "bruno123");
  // Without a real token at the start, the refusal at the end would prove nothing about its
  // replacement.
  ASSERT_FALSE(token.empty());
  struct Case {
    const char* what;
    const char* branch;
    // A std::string because one case builds its code: "BRUNO" and 20 more characters make 25, so a
    // valid code is only the beginning of it.
    std::string op;
    const char* password;
  };
  const std::vector<Case> cases = {
      {"wrong password", "0003", "BRUNO", "errada"},
      {"operator not in the branch's group", "0003", "CARLA", "carla123"},
      {"unknown operator", "0003", "NINGUEM", "x"},
      {"a code longer than its field", "0003", "BRUNO" + std::string(20, 'X'), "bruno123"},
      {"branch without a group", "0001", "BRUNO", "bruno123"},
  };
  // An unknown operator, a wrong password and a missing group all answer the same empty text, so a
  // caller cannot tell them apart.
  for (const Case& c : cases) EXPECT_EQ(this->confirm(ana, c.branch, c.op, c.password), "") << c.what;
  // The first token was not used in any write and was not ended, so it can only have been lost to
  // the failed confirmations after it.
  this->refused(ana, "setDelivery",
                {changeOf(this->deliveries(ana, kBlocked), 1, setField("TXOBSDEL", rtf("velho"))), token},
                kBlockedPeriodText);
}

// Two sessions load the same delivery; the second save is refused and the first stays intact.
TYPED_TEST(DeliveryWritesTest, TheSecondOfTwoConcurrentSavesIsRefused) {
  struct Case {
    const char* name;
    // Saved by ANA, and accepted.
    Edit first;
    // Sent by ADMIN from a packet loaded before ANA's save, and refused.
    Edit second;
    const char* expected;
  };
  const char* const conflict =
      "O delivery 1 foi alterado por outro usuário. Atualize os dados e tente novamente.";
  // Only the situation is reset between cases; the memo keeps its last text. That is why the first
  // saves use different texts, "de Ana 1" and "de Ana 2": each must really change the row to cause
  // a conflict.
  const std::vector<Case> cases = {
      {"both change the memo", setField("TXOBSDEL", rtf("de Ana 1")), setField("TXOBSDEL", rtf("de Admin")),
       conflict},
      {"memo, then the date", setField("TXOBSDEL", rtf("de Ana 2")), setField("DTEMISDEL", day(1)), conflict},
      {"date, then the memo", setField("DTEMISDEL", day(-1)), setField("TXOBSDEL", rtf("de Admin")),
       conflict},
      // The stored situation speaks first: the second session learns the delivery is closed.
      {"closing, then the memo", setField("IDSITDEL", "4"), setField("TXOBSDEL", rtf("de Admin")),
       "O delivery 1 está fechado"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& ana = this->as("ANA");
    auto& admin = this->as("ADMIN");
    // Both packets are loaded before either save, so the second one carries originals that the
    // first save makes out of date.
    const DataPacket first = this->deliveries(ana, kRecife);
    const DataPacket second = this->deliveries(admin, kRecife);
    ana.call("setDelivery", {changeOf(first, 1, c.first)});
    // Taken after the first save: the refused one must leave that result in place, not the state
    // of the demo.
    const DataPacket stored = this->sql("SELECT * FROM DELIVERY WHERE CDFILIAL = '0004' AND NRDELIVERY = 1");
    this->refused(admin, "setDelivery", {changeOf(second, 1, c.second)}, c.expected);
    EXPECT_EQ(this->sql("SELECT * FROM DELIVERY WHERE CDFILIAL = '0004' AND NRDELIVERY = 1"), stored);
    // Back to the demo's state for the next case, by whoever may.
    this->exec("UPDATE DELIVERY SET IDSITDEL = '1' WHERE CDFILIAL = '0004' AND NRDELIVERY = 1");
  }
}

// Two sessions racing to save the same loaded delivery at the same moment: exactly one wins, and
// the stored memo is the winner's.
TYPED_TEST(DeliveryWritesTest, OfTwoRacingSavesExactlyOneWins) {
  auto& ana = this->as("ANA");
  auto& admin = this->as("ADMIN");
  // The two calls may not overlap in a single try, so the race is run eight times.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    // Loaded once per round and shared by both racers, so both start from the same row version and
    // originals.
    const DataPacket loaded = this->deliveries(ana, kMain);
    // The round is part of the text, so every save is a real change and a memo left over from an
    // earlier round cannot pass for the winner's.
    const std::string memos[2] = {"Ana " + std::to_string(round), "Admin " + std::to_string(round)};
    rpc::TNetConnection* nets[2] = {&ana, &admin};
    bool won[2] = {false, false};
    std::string lost[2];
    std::vector<std::thread> racers;
    for (int i = 0; i < 2; ++i) {
      // `i` is captured by value because the loop changes it. The rest is captured by reference
      // and lives until the threads are joined.
      racers.emplace_back([&, i] {
        try {
          nets[i]->call("setDelivery", {changeOf(loaded, 1, setField("TXOBSDEL", rtf(memos[i])))});
          // Reached only when the call returned without an error. Each thread writes its own
          // element, so the arrays need no lock.
          won[i] = true;
        } catch (const rpc::ServerError& e) {
          lost[i] = e.what();
        }
      });
    }
    // The results may be read only after both threads have ended.
    for (std::thread& t : racers) t.join();
    // Equal values are wrong both ways: two wins mean that one save overwrote the other, two
    // losses that nobody got through.
    ASSERT_NE(won[0], won[1]) << lost[0] << " / " << lost[1];
    const int winner = won[0] ? 0 : 1;
    // The loser is the other index, 1 - winner: with winner 0 the message is lost[1].
    EXPECT_NE(lost[1 - winner].find("foi alterado por outro usuário"), std::string::npos) << lost[1 - winner];
    EXPECT_EQ(this->storedDelivery("0001", 1, "TXOBSDEL").toText(), rtf(memos[winner]).bytes);
  }
}

// A packet that carries the row version is checked against it too: a change that left every
// shown value as it was still counts.
TYPED_TEST(DeliveryWritesTest, ACarriedRowVersionMustBeTheStoredOne) {
  auto& admin = this->as("ADMIN");
  DataPacket loaded = this->deliveries(admin, kMain);
  // GetDelivery does not send this field, so the test adds it to the field list and to each row.
  // It must happen before changeOf copies the rows, which puts the version into both the current
  // and the original values.
  loaded.fields.push_back(FieldDef{"ROWVERSION", FieldType::Integer});
  const std::int64_t version = this->storedDelivery("0001", 1, "ROWVERSION").toInt();
  // Built in place: moving a Variant temporary into the vector makes GCC 12 at -O3 report the
  // variant's inactive members as maybe-uninitialized.
  for (PacketRow& row : loaded.rows) row.values.emplace_back(version);
  // Only the version moves, so every shown value still equals its original and the version is the
  // one sign of the other change.
  this->exec("UPDATE DELIVERY SET ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = '0001' AND NRDELIVERY = 1");
  this->refused(admin, "setDelivery", {changeOf(loaded, 1, setField("TXOBSDEL", rtf("x")))},
                "O delivery 1 foi alterado por outro usuário");
  // If the version was 1, the line above made it 2 and the packet carrying 1 was refused; carrying
  // 2 it is accepted, and the save itself makes it 3, which is version + 2.
  for (PacketRow& row : loaded.rows) row.values.back() = Variant(version + 1);
  admin.call("setDelivery", {changeOf(loaded, 1, setField("TXOBSDEL", rtf("x")))});
  EXPECT_EQ(this->storedDelivery("0001", 1, "ROWVERSION").toInt(), version + 2);
}

TYPED_TEST(DeliveryWritesTest, AnOversizedPacketIsRefusedBeforeAnythingIsRead) {
  DataPacket huge;
  huge.fields = packetFields("cdsDelivery");
  // 1001 rows, one more than the limit. Each has one empty value per field, so the number of rows
  // is what is wrong with the packet.
  huge.rows.resize(1001, PacketRow{RowKind::Unchanged, std::vector<Variant>(huge.fields.size()), {}});
  auto& admin = this->as("ADMIN");
  this->refused(admin, "setDelivery", {huge}, "exceeds the limit of 1000");
}

// ---- setPlanoVoo ----------------------------------------------------------------------------

TYPED_TEST(DeliveryWritesTest, FlightPlanTakesEquipmentAndRegistrationOfTheAirline) {
  auto& ana = this->as("ANA");
  const DataPacket loaded = this->plan(ana, kMain, 1);
  // changeOf is called with 0 below and takes every row of a plan, so the plan must have exactly
  // one.
  ASSERT_EQ(loaded.rows.size(), 1u);
  const DateTime supply = DateTime::fromParts(2026, 12, 18, 5, 45);
  // Code, abbreviation and registration are set together because the server checks them against
  // each other.
  ana.call("setPlanoVoo", {changeOf(loaded, 0, [&](DataPacket& p, PacketRow& r) {
             set(p, r, "CDEQUIP", "0002");
             set(p, r, "SGEQUIP", "b738");
             set(p, r, "SGPREFIXO", "PR-ABC");
             set(p, r, "DTHRABASTPV", supply);
           })});
  const DataPacket after = this->plan(ana, kMain, 1);
  EXPECT_EQ(after.value(0, "CDEQUIP").toText(), "0002");
  // Sent as "b738": the abbreviation is accepted in lower case and stored in upper case.
  EXPECT_EQ(after.value(0, "SGEQUIP").toText(), "B738");
  EXPECT_EQ(after.value(0, "SGPREFIXO").toText(), "PR-ABC");
  EXPECT_EQ(after.value(0, "DTHRABASTPV").toDateTime(), supply);

  // An empty registration is accepted.
  ana.call("setPlanoVoo", {changeOf(after, 0, setField("SGPREFIXO", ""))});
  // The empty text comes back as null, so the registration reads as missing rather than as a blank
  // string.
  EXPECT_TRUE(this->plan(ana, kMain, 1).value(0, "SGPREFIXO").isNull());
}

TYPED_TEST(DeliveryWritesTest, FlightPlanRefusalsStoreNothing) {
  struct Case {
    const char* name;
    const char* op;
    Leg leg;
    std::int64_t delivery;
    Edit edit;
    const char* expected;
  };
  // Sets all three equipment fields at once, so each case states the full combination it tests.
  // The arguments are captured by copy, since the edit runs after this lambda has returned.
  auto equipment = [](const char* code, const char* abbreviation, Variant registration) {
    return [=](DataPacket& p, PacketRow& r) {
      set(p, r, "CDEQUIP", code);
      set(p, r, "SGEQUIP", abbreviation);
      set(p, r, "SGPREFIXO", registration);
    };
  };
  // Code 0002 goes with B738, as the save above shows, and 0001 with A320. The pair 0002 and A320
  // therefore fails although each half exists, and PR-ABD fails because it is known but belongs to
  // other equipment.
  const std::vector<Case> cases = {
      {"equipment of another airline", "ADMIN", kMain, 1, equipment("0004", "A332", Variant()),
       "Equipamento A332 não cadastrado"},
      {"abbreviation of another code", "ADMIN", kMain, 1, equipment("0002", "A320", Variant()),
       "Equipamento A320 não cadastrado"},
      {"no equipment", "ADMIN", kMain, 1, equipment("", "", Variant()), "Equipamento deve ser informado"},
      {"unknown registration", "ADMIN", kMain, 1, equipment("0001", "A320", "PR-XXX"),
       "Prefixo PR-XXX não cadastrado"},
      {"registration of another equipment", "ADMIN", kMain, 1, equipment("0001", "A320", "PR-ABD"),
       "O prefixo PR-ABD não pertence ao equipamento A320"},
      {"field outside the list", "ADMIN", kMain, 1, setField("NRVOO", "01002"), "A chave do plano de voo"},
      {"blocked period", "ANA", kBlocked, 1, setField("DTHRABASTPV", day(-1)), kBlockedPeriodText},
      {"deleted row", "ADMIN", kMain, 1, [](DataPacket&, PacketRow& r) { r.kind = RowKind::Deleted; },
       "Exclusão de plano de voo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto& net = this->as(c.op);
    const DataPacket loaded = this->plan(net, c.leg, c.delivery);
    // The whole table is compared, so a change that landed on the plan of another leg would show
    // as well.
    const DataPacket everything =
        this->sql("SELECT * FROM PLANOVOO ORDER BY CDFILIAL, CDCIA, NRVOO, DTHRPLAVOOPV");
    this->refused(net, "setPlanoVoo", {changeOf(loaded, 0, c.edit)}, c.expected);
    EXPECT_EQ(this->sql("SELECT * FROM PLANOVOO ORDER BY CDFILIAL, CDCIA, NRVOO, DTHRPLAVOOPV"), everything);
  }
}

TYPED_TEST(DeliveryWritesTest, TheSecondOfTwoConcurrentFlightPlanSavesIsRefused) {
  auto& ana = this->as("ANA");
  auto& admin = this->as("ADMIN");
  const DataPacket first = this->plan(ana, kMain, 1);
  const DataPacket second = this->plan(admin, kMain, 1);
  // ANA changes the registration and ADMIN then the supply time. The fields differ, yet the second
  // save is refused: the conflict is judged for the row, not field by field.
  ana.call("setPlanoVoo", {changeOf(first, 0, setField("SGPREFIXO", "PR-ABB"))});
  // Named as the screen shows the leg: the airline's abbreviation and the leg's bases.
  this->refused(admin, "setPlanoVoo", {changeOf(second, 0, setField("DTHRABASTPV", day(0)))},
                "da companhia ABA, trecho GRU - SDU, de ");
  // The same call again, to check another part of the same message. A refused save changes
  // nothing, so it is refused for the same reason.
  this->refused(admin, "setPlanoVoo", {changeOf(second, 0, setField("DTHRABASTPV", day(0)))},
                "foi alterado por outro usuário");
  EXPECT_EQ(this->plan(ana, kMain, 1).value(0, "SGPREFIXO").toText(), "PR-ABB");
}

// ---- CancelDeliv ----------------------------------------------------------------------------

std::vector<Variant> cancelArgs(const Leg& leg, std::int64_t number, const std::string& op) {
  // The arguments of CancelDeliv in order: the five of the leg, the delivery number as text, a
  // number, and the operator's code. In the blocked period the token is appended after them.
  std::vector<Variant> args = leg.args();
  args.push_back(std::to_string(number));
  args.push_back(0.0);
  args.push_back(op);
  return args;
}

TYPED_TEST(DeliveryWritesTest, CancelDelivAnswersTheLegsDeliveriesWithTheCancelledOne) {
  auto& ana = this->as("ANA");
  const Variant answer = ana.call("CancelDeliv", cancelArgs(kMain, 1, "ANA"));
  // Read after the cancellation, so the comparison shows that the call answers the new state of
  // the leg and not the one before it.
  const DataPacket expected = this->deliveries(ana, kMain);
  ASSERT_EQ(answer.kind(), VariantKind::Packet);
  EXPECT_EQ(answer.packetRef(), expected);
  EXPECT_EQ(expected.value(0, "IDSITDEL").toText(), "3");
  // The cancellation also records who did it and when; the time is exactly that of the fixed
  // clock.
  EXPECT_EQ(this->storedDelivery("0001", 1, "CDOPERCANC").toText(), "ANA");
  EXPECT_EQ(this->storedDelivery("0001", 1, "DTHRCANCDEL").toDateTime(), clockTime());
}

TYPED_TEST(DeliveryWritesTest, CancelDelivRefusals) {
  // Prepares delivery 6 for the case "valued delivery issued": with NRDELIVERYFA filled in it is
  // refused for that reason.
  this->exec("UPDATE DELIVERY SET NRDELIVERYFA = 1 WHERE CDFILIAL = '0001' AND NRDELIVERY = 6");
  struct Case {
    const char* name;
    Leg leg;
    std::int64_t number;
    // The operator named in the call, while the session is ANA's in every case. In "another
    // operator" it names ADMIN, and the server refuses to act in another name.
    const char* op;
    const char* expected;
  };
  // Legs that one case each needs: delivery 6 is on flight 1002, and delivery 15 leaves two days
  // after the demo day.
  const Leg hangar{"0001", "0001", "1002", "T1", 0};
  const Leg later{"0001", "0001", "1001", "T1", 2};
  const std::vector<Case> cases = {
      {"billed", kMain, 2, "ANA", "A delivery 2 está faturada e não poderá ser cancelada."},
      {"cancelled", kMain, 3, "ANA", "já está cancelada"},
      {"closed", kMain, 4, "ANA", "está fechada"},
      {"exported", kMain, 5, "ANA", "foi exportada para o SAP"},
      {"valued delivery issued", hangar, 6, "ANA", "Existe Delivery valorizada"},
      {"no reason", later, 15, "ANA", "Motivo de cancelamento do delivery 15"},
      {"another leg", kRemote, 1, "ANA", "não pertence ao voo"},
      {"another operator", kMain, 1, "ADMIN", "ADMIN"},
      {"branch refuses changes", kGaleao, 1, "ANA", "Alteração não permitida"},
      {"blocked period", kBlocked, 1, "ANA", kBlockedPeriodText},
  };
  // One session serves all the cases, since each call is refused and leaves nothing behind for the
  // next.
  auto& ana = this->as("ANA");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataPacket everything = this->sql("SELECT * FROM DELIVERY ORDER BY CDFILIAL, NRDELIVERY");
    this->refused(ana, "CancelDeliv", cancelArgs(c.leg, c.number, c.op), c.expected);
    EXPECT_EQ(this->sql("SELECT * FROM DELIVERY ORDER BY CDFILIAL, NRDELIVERY"), everything);
  }
}

// The flight plan and the cancellation carry the token as their last argument too.
TYPED_TEST(DeliveryWritesTest, FlightPlanAndCancellationInTheBlockedPeriodCarryTheToken) {
  auto& ana = this->as("ANA");
  // Loads the plan anew on each call. The hour is a parameter so that a later call can ask for a
  // value different from the one already stored: 05:00 first, 06:00 at the end.
  auto plan = [&](int hour = 5) {
    return Variant(changeOf(this->plan(ana, kBlocked, 1), 0, [hour](DataPacket& p, PacketRow& r) {
      set(p, r, "DTHRABASTPV", Variant(DateTime::fromParts(2026, 12, 17, hour, 0)));
    }));
  };
  this->refused(ana, "setPlanoVoo", {plan()}, kBlockedPeriodText);
  // Built once without the token: first sent as it is and refused, then sent again with the token
  // added.
  std::vector<Variant> cancel = cancelArgs(kBlocked, 1, "ANA");
  const std::string token = this->confirm(ana, "0003", "BRUNO", "bruno123");
  // One token carries the three writes of the save, flight plan, delivery and cancellation,
  // because all of them concern the same leg.
  ana.call("setPlanoVoo", {plan(), token});
  ana.call("setDelivery",
           {changeOf(this->deliveries(ana, kBlocked), 1, setField("TXOBSDEL", rtf("Motivo"))), token});
  // The earlier writes with the token do not open the period for the session: each call must carry
  // it.
  this->refused(ana, "CancelDeliv", cancel, kBlockedPeriodText);
  cancel.push_back(token);
  ana.call("CancelDeliv", cancel);
  EXPECT_EQ(this->storedDelivery("0003", 1, "IDSITDEL").toText(), "3");
  // The save is over: its token lifts the block for no later write.
  this->endConfirmation(ana, token);
  // The token was accepted by each write before endConfirmation, so the refusal comes from its
  // end. Hour 6 makes this a real change, since 05:00 is already stored.
  this->refused(ana, "setPlanoVoo", {plan(6), token}, kBlockedPeriodText);
}

// ---- Fechamento -----------------------------------------------------------------------------

TYPED_TEST(DeliveryWritesTest, FechamentoRecordsClosingAndReopeningEvents) {
  auto& carla = this->as("CARLA");
  // The situation is saved first and the event reported after it. Fechamento checks the stored
  // situation, so the reverse order would be refused.
  carla.call("setDelivery", {changeOf(this->deliveries(carla, kRecife), 1, setField("IDSITDEL", "4"))});
  // Branch, event, operator and delivery number. Event "2" reports a closing and "3" a reopening.
  carla.call("Fechamento", {"0004", "2", "CARLA", "1"});
  carla.call("setDelivery", {changeOf(this->deliveries(carla, kRecife), 1, setField("IDSITDEL", "1"))});
  carla.call("Fechamento", {"0004", "3", "CARLA", "1"});
  const DataPacket events = this->sql(
      "SELECT NRSEQEVENTO, IDEVENTO, CDOPERADOR, DTHREVENTO, IDPROCESSADO FROM EVENTOINTEG"
      " WHERE CDFILIAL = '0004' AND NRDELIVERY = 1 ORDER BY NRSEQEVENTO");
  ASSERT_EQ(events.rows.size(), 2u);
  for (std::size_t r = 0; r < 2; ++r) {
    // The events of a delivery are numbered from 1 in the order they were reported.
    EXPECT_EQ(events.rows[r].values[0].toInt(), static_cast<std::int64_t>(r + 1));
    EXPECT_EQ(events.rows[r].values[1].toText(), r == 0 ? "2" : "3");
    EXPECT_EQ(events.rows[r].values[2].toText(), "CARLA");
    EXPECT_EQ(events.rows[r].values[3].toDateTime(), clockTime());
    EXPECT_EQ(events.rows[r].values[4].toText(), "N");
  }
}

TYPED_TEST(DeliveryWritesTest, ARepeatedFechamentoQueuesNoSecondEvent) {
  auto& carla = this->as("CARLA");
  carla.call("setDelivery", {changeOf(this->deliveries(carla, kRecife), 1, setField("IDSITDEL", "4"))});
  carla.call("Fechamento", {"0004", "2", "CARLA", "1"});
  // A repeat is not an error: the call succeeds and adds nothing, so a client may send it again.
  EXPECT_NO_THROW(carla.call("Fechamento", {"0004", "2", "CARLA", "1"}));
  carla.call("setDelivery", {changeOf(this->deliveries(carla, kRecife), 1, setField("IDSITDEL", "1"))});
  carla.call("Fechamento", {"0004", "3", "CARLA", "1"});
  carla.call("Fechamento", {"0004", "3", "CARLA", "1"});
  // Closed a second time after a reopening, which is a new event although a "2" is already
  // recorded: only a repeat of the latest event is dropped.
  carla.call("setDelivery", {changeOf(this->deliveries(carla, kRecife), 1, setField("IDSITDEL", "4"))});
  carla.call("Fechamento", {"0004", "2", "CARLA", "1"});
  const DataPacket events = this->sql(
      "SELECT IDEVENTO FROM EVENTOINTEG WHERE CDFILIAL = '0004' AND NRDELIVERY = 1 ORDER BY NRSEQEVENTO");
  // Five calls leave three events, because the second "2" and the second "3" in a row were
  // repeats.
  EXPECT_EQ(column(events, "IDEVENTO"), "2|3|2");
}

TYPED_TEST(DeliveryWritesTest, FechamentoRefusals) {
  auto& ana = this->as("ANA");
  const std::string count = "SELECT COUNT(*) AS N FROM EVENTOINTEG";
  const std::int64_t before = this->sql(count).rows[0].values[0].toInt();
  // In branch 0004 delivery 1 is open and delivery 2 closed, so these two calls report an event
  // that the stored situation contradicts.
  this->refused(ana, "Fechamento", {"0004", "2", "ANA", "1"}, "O delivery 1 não está fechado");
  this->refused(ana, "Fechamento", {"0004", "3", "ANA", "2"}, "O delivery 2 não está aberto");
  // Delivery 1 is open, as a reopening requires, so only the missing permission is left to refuse
  // it.
  this->refused(ana, "Fechamento", {"0004", "3", "ANA", "1"}, "Operador ANA não tem permissão");
  // Delivery 4 is closed, so its situation fits; it is the branch that does not report closings.
  this->refused(ana, "Fechamento", {"0001", "2", "ANA", "4"}, "não informa fechamentos");
  this->refused(ana, "Fechamento", {"0004", "5", "ANA", "2"}, "expected \"2\"");
  this->refused(ana, "Fechamento", {"0004", "2", "CARLA", "2"}, "CARLA");
  // None of the six refused calls may have added an event, for any delivery.
  EXPECT_EQ(this->sql(count).rows[0].values[0].toInt(), before);
}

// ---- setDelExpSAP ---------------------------------------------------------------------------

TYPED_TEST(DeliveryWritesTest, SetDelExpSAPClearsTheMarkForAnAllowedOperator) {
  auto& daniel = this->as("DANIEL");
  EXPECT_EQ(daniel.call("setDelExpSAP", {"0001", "5"}), Variant("OK"));
  EXPECT_EQ(this->storedDelivery("0001", 5, "IDDELIEXPSAP").toText(), "N");
  // The export record is kept and marked with the time and operator of its cancellation, not
  // deleted.
  const DataPacket export_ = this->sql(
      "SELECT DTHRCANCEXP, CDOPERCANCEXP FROM EXPSAPDEL WHERE CDFILIAL = '0001' AND NRDELIVERY = 5");
  EXPECT_EQ(export_.rows.at(0).values.at(0).toDateTime(), clockTime());
  EXPECT_EQ(export_.rows.at(0).values.at(1).toText(), "DANIEL");
  // Not exported any more: the answer is the reason.
  EXPECT_EQ(daniel.call("setDelExpSAP", {"0001", "5"}),
            Variant("O delivery 5 não foi exportado para o SAP."));
}

TYPED_TEST(DeliveryWritesTest, SetDelExpSAPAnswersTheReasonOtherwise) {
  auto& ana = this->as("ANA");
  // This method answers a refusal as ordinary text instead of raising an error, so the test reads
  // the answer and does not use refused().
  const Variant refusal = ana.call("setDelExpSAP", {"0001", "5"});
  EXPECT_NE(refusal.toText().find("Operador ANA não tem permissão"), std::string::npos) << refusal.toText();
  EXPECT_EQ(this->storedDelivery("0001", 5, "IDDELIEXPSAP").toText(), "S");
  auto& daniel = this->as("DANIEL");
  EXPECT_NE(daniel.call("setDelExpSAP", {"0001", "99"}).toText().find("não existe"), std::string::npos);
  // A number followed by a letter is rejected as a whole; it is not read as 5, the delivery the
  // first test used.
  EXPECT_NE(daniel.call("setDelExpSAP", {"0001", "5x"}).toText().find("plain digits"), std::string::npos);
}

// ---- Crash safety ---------------------------------------------------------------------------

// A connection that stops for good (until killed) after `stopAfter` updates, once it has said so
// on `signalFd`.
class StoppingConnection final : public db::Connection {
 public:
  // Takes over the inner connection, but not the descriptor, which it only writes to.
  StoppingConnection(std::unique_ptr<db::Connection> inner, int stopAfter, int signalFd)
      : inner_(std::move(inner)), left_(stopAfter), fd_(signalFd) {}
  db::Dialect dialect() const override { return inner_->dialect(); }
  std::int64_t execute(std::string_view sql, const db::Params& params) override {
    // The statement runs before it is counted, so the stop comes after the update took effect and
    // before the caller can go on to commit.
    const std::int64_t n = inner_->execute(sql, params);
    // Counts only statements whose text begins with "UPDATE" in capitals. With stopAfter 3 the
    // counter goes 2, 1, 0 and the third update stops; starting at 0 it would skip past zero and
    // not stop at all.
    if (sql.rfind("UPDATE", 0) == 0 && --left_ == 0) {
      const char byte = 'x';
      // If the byte cannot be written the parent would wait for nothing, so the process ends with
      // a code of its own.
      if (::write(fd_, &byte, 1) != 1) ::_exit(3);
      // pause() returns after a handled signal, hence the loop. The transaction stays open until
      // the process is killed.
      for (;;) ::pause();
    }
    return n;
  }
  // Queries pass through uncounted, so the reads made during a save do not shift the stopping
  // point.
  DataPacket query(std::string_view sql, const db::Params& params) override {
    return inner_->query(sql, params);
  }
  void begin() override { inner_->begin(); }
  void commit() override { inner_->commit(); }
  void rollback() override { inner_->rollback(); }
  bool inTransaction() const override { return inner_->inTransaction(); }

 private:
  std::unique_ptr<db::Connection> inner_;
  // Updates still to go before the stop.
  int left_;
  int fd_;
};

// SQLite only, unlike the tests above, because the test looks at the database file and its log. It
// works on plain connections, without dispatcher or sessions.
class CrashSafetyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string unused;
    // Closed when SetUp returns, so the test itself decides which connections are open when it
    // forks.
    std::unique_ptr<db::Connection> first = backend_.open(unused);
    createSchema(*first);
    loadDemoData(*first, demoDay());
  }
  void TearDown() override { backend_.cleanup(); }
  db::testing::SqliteBackend backend_;
};

TEST_F(CrashSafetyTest, AProcessKilledInTheMiddleOfALargeSaveLeavesTheDatabaseAsItWas) {
  // Every open delivery of branch 0001 on the day gets a memo of the largest size allowed.
  std::unique_ptr<db::Connection> reader = backend_.connectAgain();
  // The cast is valid because this fixture's backend is the SQLite one.
  const std::string path = static_cast<db::SqliteConnection&>(*reader).path();
  const DataPacket before = reader->query("SELECT * FROM DELIVERY ORDER BY CDFILIAL, NRDELIVERY");
  const char* const select =
      "SELECT D.* FROM DELIVERY D WHERE D.CDFILIAL = '0001' AND D.IDSITDEL = '1' AND D.IDDELIEXPSAP = 'N'"
      " AND D.DTHRPLAVOOPV < :AMANHA ORDER BY D.NRDELIVERY";
  // AMANHA is midnight of 19 December, and the strict comparison leaves out departures from that
  // moment on.
  const DataPacket open = reader->query(select, {{"AMANHA", demoDay().addDays(1)}});
  // The child stops at its third update; with at least five rows to save, that falls before the
  // end.
  ASSERT_GE(open.rows.size(), 5u);
  DataPacket change;
  change.fields = packetFields("cdsDelivery");
  for (const PacketRow& stored : open.rows) {
    PacketRow row{RowKind::Updated, {}, {}};
    for (const FieldDef& f : change.fields) {
      // A packet field that the table does not have gives -1 and is sent as null. The others are
      // converted to the packet's type, so that the originals agree with what the server compares
      // them to.
      const int i = open.fieldIndex(f.name);
      row.original.push_back(i < 0 ? Variant()
                                   : toFieldType(stored.values[static_cast<std::size_t>(i)], f.type));
    }
    row.values = row.original;
    // rtf() adds 17 bytes around the text, 12 before and 5 after. Leaving 64 free therefore keeps
    // the memo 47 bytes under the limit.
    row.values[static_cast<std::size_t>(change.fieldIndex("TXOBSDEL"))] =
        Variant(rtf(std::string(kMaxObservationBytes - 64, 'a')));
    change.rows.push_back(row);
  }
  // Closed before the fork, because a SQLite connection must not be carried into a child process.
  reader.reset();

  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFds[0]);
    // The child leaves only through _exit, so it does not run the test framework's own ending a
    // second time. Code 2 means an exception, 1 a save that finished, 3 a signal that could not be
    // written.
    try {
      // The child opens its own connection after the fork and stops at the third update.
      StoppingConnection connection(backend_.connectAgain(), 3, pipeFds[1]);
      // A small page cache, so that the memos of the largest size allowed spill into the log.
      connection.execute("PRAGMA cache_size = 2", {});
      applyChangePacket(connection, ChangeTable::Delivery, change, ChangeContext{"ADMIN", {}});
    } catch (...) {
      ::_exit(2);
    }
    ::_exit(1);  // the save ended without stopping: the test's premise failed
  }
  ::close(pipeFds[1]);
  char byte = 0;
  // Waits for the child's byte. If the child ends early, its end of the pipe closes and the read
  // returns 0 instead; that works only because the parent has closed its own writing end.
  const ssize_t got = ::read(pipeFds[0], &byte, 1);
  ::close(pipeFds[0]);
  // Also succeeds when the child has already ended but has not been waited for, so an early end is
  // reported below with its status.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  // Collects the child before the checks that follow, so a failing one leaves no process behind,
  // and guarantees that it is gone before the database is opened again.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(got, 1) << "the child ended before the middle of the save, status " << status;
  ASSERT_TRUE(WIFSIGNALED(status));
  // The child had written part of the save to disk (its pages spilled into the log) when it died.
  std::error_code noWal;
  EXPECT_GT(std::filesystem::file_size(path + "-wal", noWal), 2 * kMaxObservationBytes) << noWal.message();

  // The database opens again cleanly and holds what it held before the save.
  std::shared_ptr<Database> reopened = Database::open(path);
  // SQLite answers a single row "ok" for an intact file and lists the problems otherwise.
  const DataPacket check = reopened->run([](db::Connection& c) { return c.query("PRAGMA integrity_check"); });
  ASSERT_EQ(check.rows.size(), 1u);
  EXPECT_EQ(check.rows[0].values[0].toText(), "ok");
  // The same query in the same order as `before`, so the two packets are equal only if no row of
  // the unfinished save survived.
  EXPECT_EQ(reopened->run([](db::Connection& c) {
    return c.query("SELECT * FROM DELIVERY ORDER BY CDFILIAL, NRDELIVERY");
  }),
            before);
  // And it takes a save again.
  DataPacket again = change;
  // One row is enough. Its originals date from before the crash, so the save is accepted only if
  // the stored row still matches them.
  again.rows.resize(1);
  reopened->run([&](db::Connection& c) {
    applyChangePacket(c, ChangeTable::Delivery, again, ChangeContext{"ADMIN", {}});
    return 0;
  });
}

}  // namespace
}  // namespace dlv::server::testing
