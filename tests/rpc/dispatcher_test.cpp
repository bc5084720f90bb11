/*
 * Drives the dispatcher as a connection would, with request text in and answer text out, and
 * checks the JSON that comes back. Each test starts with its own connection and a login whose
 * session token goes into the later calls; some tests add methods to the server object before
 * calling them. The checks cover how names and arguments are matched, who may use a session, how
 * broken requests are refused, and what the caller sees when a result cannot be delivered.
 */
#include "rpc/dispatcher.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/packet_codec.h"
#include "rpc/messages.h"
#include "rpc_fixture.h"

namespace dlv::rpc {
namespace {

using nlohmann::json;
using testing::kDeliveryObject;

struct DispatcherFixture : ::testing::Test {
  std::shared_ptr<Dispatcher> dispatcher = testing::makeDispatcher();
  // Initialised from dispatcher, so it must stay declared after it.
  ConnectionId connection = dispatcher->openConnection();
  std::string token;

  void SetUp() override {
    // Logs in as operator C on this connection. If the login is refused, at("result") throws and
    // the test fails here, not in some later call with an empty token.
    const json answer = json::parse(dispatcher->handleText(makeLoginText(1, "C", "secret"), connection));
    token = answer.at("result").at("session").get<std::string>();
  }

  json call(const std::string& method, const std::vector<Variant>& args,
            const std::string& object = kDeliveryObject) {
    return json::parse(dispatcher->handleText(makeCallText(5, object, method, token, args), connection));
  }
  // Gives the error text of a refused call. For a call that succeeded it returns a marker followed
  // by the whole answer, so a failed comparison shows what came back.
  std::string errorOf(const std::string& method, const std::vector<Variant>& args,
                      const std::string& object = kDeliveryObject) {
    const json answer = call(method, args, object);
    // 5 is the id that call() sends; an answer must carry the id of its request.
    EXPECT_EQ(answer.at("id"), 5);
    return answer.contains("error") ? answer["error"].get<std::string>() : "(no error) " + answer.dump();
  }
};

TEST_F(DispatcherFixture, CallRefusalsNameWhatIsWrong) {
  const Variant date = DateTime::fromParts(2026, 12, 18);
  // The first rows also pass no arguments to GetDelivery or name no real method, yet the error is
  // about the object or the method: names are resolved before arguments are counted, and the count
  // is checked before the kinds. Argument numbers in the texts start at 1.
  struct Case {
    const char* object;
    const char* method;
    std::vector<Variant> args;
    const char* error;
  } cases[] = {
      {"Nope.rdmNothing", "GetDelivery", {}, "unknown server object 'Nope.rdmNothing'"},
      {kDeliveryObject,
       "GetNothing",
       {},
       "unknown method 'GetNothing' of server object 'Dlv25200.rdmManuDelivery'"},
      {kDeliveryObject, "GetDelivery", {"1", "AB", "100", "01"}, "GetDelivery: expects 5 arguments, got 4"},
      {kDeliveryObject, "Whoami", {1}, "Whoami: expects 0 arguments, got 1"},
      {kDeliveryObject,
       "GetDelivery",
       {"1", "AB", 100, "01", date},
       "GetDelivery: argument 3: expected text, got whole number"},
      {kDeliveryObject,
       "GetDelivery",
       {"1", "AB", "100", "01", "2026-12-18"},
       "GetDelivery: argument 5: expected date, got text"},
      {kDeliveryObject, "Sum", {1.5, 2.0}, "Sum: argument 1: expected whole number, got float"},
      {kDeliveryObject, "Sum", {1, Variant()}, "Sum: argument 2: expected float, got null"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorOf(c.method, c.args, c.object), c.error) << c.method;
}

TEST_F(DispatcherFixture, OptionalTrailingArgumentsMayBeLeftOff) {
  // Two kinds are declared and the 1 after them is how many must be given. The method returns the
  // number it received, which shows that an argument left off is absent and not filled in with
  // null: one sent gives 1.
  dispatcher->object(kDeliveryObject)
      .add("Count", {ArgKind::Text, ArgKind::Text}, 1, [](CallContext&, const std::vector<Variant>& args) {
        return Variant(static_cast<std::int64_t>(args.size()));
      });
  EXPECT_EQ(decodeVariant(call("Count", {"a"}).at("result")), Variant(std::int64_t{1}));
  EXPECT_EQ(decodeVariant(call("Count", {"a", "token"}).at("result")), Variant(std::int64_t{2}));
  EXPECT_EQ(errorOf("Count", {}), "Count: expects 1 to 2 arguments, got 0");
  EXPECT_EQ(errorOf("Count", {"a", "b", "c"}), "Count: expects 1 to 2 arguments, got 3");
  // Leaving the second argument off is allowed, but once given it must be of the declared kind.
  EXPECT_EQ(errorOf("Count", {"a", 7}), "Count: argument 2: expected text, got whole number");
}

TEST_F(DispatcherFixture, NamesMatchIgnoringCaseAndWholeNumbersPassForFloats) {
  // Sum takes a whole number and a float. The 3 is widened to fit the second, giving 5.0; the
  // other direction is refused, as the 1.5 in the refusals table shows.
  EXPECT_EQ(decodeVariant(call("sum", {2, 3}, "dlv25200.RDMMANUDELIVERY").at("result")), Variant(5.0));
  const Variant packet = decodeVariant(
      call("GETDELIVERY", {"1", "AB", "100", "01", DateTime::fromParts(2026, 12, 18)}).at("result"));
  // Stops the test here if the kind is wrong, because the next lines read the value as a packet.
  ASSERT_EQ(packet.kind(), VariantKind::Packet);
  EXPECT_EQ(packet.packetRef().rows.size(), 20u);
  EXPECT_EQ(packet.packetRef().rows[0].values[0], Variant("branch 1"));
}

TEST_F(DispatcherFixture, MethodRefusalTextPassesThroughUnchanged) {
  // Holds bytes outside ASCII and a run of blanks, which must come back as they are. Refusals of
  // arguments start with the method's name; a method's own text gets no such prefix.
  const std::string serverText =
      "Erro \xC2\xBF"
      "DEL_FECHAD          123*";
  EXPECT_EQ(errorOf("Refuse", {serverText}), serverText);
}

TEST_F(DispatcherFixture, OperatorArgumentMustBeTheSessionsOperator) {
  EXPECT_EQ(decodeVariant(call("getGOCanExpDelSAP", {"01", "C"}).at("result")), Variant("allowed for C"));
  // The method answers with "C", not with the padded text, so it works with the operator's code in
  // its normal form.
  EXPECT_EQ(decodeVariant(call("getGOCanExpDelSAP", {"01", " C  "}).at("result")), Variant("allowed for C"));
  // The login normalised the code: the operator as typed, in any letter case, is the session's.
  EXPECT_EQ(decodeVariant(call("getGOCanExpDelSAP", {"01", "c"}).at("result")), Variant("allowed for C"));
  EXPECT_EQ(errorOf("getGOCanExpDelSAP", {"01", "D"}),
            "getGOCanExpDelSAP: operator 'D' differs from the operator of the session");
}

TEST_F(DispatcherFixture, SessionRequiredAndBoundToItsConnection) {
  // Session and connection are both parameters, so each can be made wrong while the other stays
  // right.
  const auto answerOf = [&](const std::string& session, ConnectionId on) {
    return json::parse(dispatcher->handleText(makeCallText(9, kDeliveryObject, "Whoami", session, {}), on));
  };
  EXPECT_EQ(answerOf("", connection).at("error"), "session expired or unknown");
  EXPECT_EQ(answerOf(std::string(64, '0'), connection).at("error"), "session expired or unknown");
  // A valid token used on another connection gets the same text as an unknown one, so the answer
  // does not tell that the session exists. The next line shows that this attempt did not end the
  // session for its owner.
  EXPECT_EQ(answerOf(token, dispatcher->openConnection()).at("error"), "session expired or unknown");
  EXPECT_EQ(answerOf(token, connection).at("result"), "C");
  // Closing the connection ends its session: the token that worked just above is refused, even
  // with the same connection id.
  dispatcher->closeConnection(connection);
  EXPECT_EQ(answerOf(token, connection).at("error"), "session expired or unknown");
}

TEST_F(DispatcherFixture, MalformedMessagesTable) {
  struct Case {
    const char* name;
    std::string text;
    // The id expected in the answer: the request's own if it could be read, otherwise null. In the
    // row beyond 64 bits, 9223372036854775808 is one more than the largest signed 64-bit number,
    // so that id counts as unreadable.
    json id;
    const char* error;  // start of the error text
  } cases[] = {
      {"not JSON", "{nope", nullptr, "request is not JSON"},
      {"empty", "", nullptr, "request is empty"},
      {"array", "[1,2]", nullptr, "malformed request: not a JSON object"},
      {"no id", R"({"object":"a","method":"b","session":"","args":[]})", nullptr,
       "malformed request: member 'id' missing or not a whole number"},
      {"no method", R"({"id":3,"object":"a","session":"","args":[]})", 3,
       "malformed request: member 'method' missing or not a text"},
      {"args not array",
       R"({"id":3,"object":"Dlv25200.rdmManuDelivery","method":"Echo","session":")" + token +
           R"(","args":{}})",
       3, "malformed request: member 'args' missing or not an array"},
      // The session is checked before the arguments are read at all.
      {"unknown session, bad args", R"({"id":3,"object":"a","method":"b","session":"","args":{}})", 3,
       "session expired or unknown"},
      {"unknown session, deep args",
       R"({"id":3,"object":"a","method":"b","session":"x","args":[)" + std::string(60, '[') +
           std::string(61, ']') + "}",
       3, "session expired or unknown"},
      {"id beyond 64 bits", R"({"id":9223372036854775808,"object":"a","method":"b","session":"","args":[]})",
       nullptr, "malformed request: member 'id' missing or not a whole number"},
      {"101 levels", std::string(101, '[') + std::string(101, ']'), nullptr,
       "request refused: JSON nested deeper"},
      {"extra member", R"({"id":3,"object":"a","method":"b","session":"","args":[],"x":1})", 3,
       "malformed request: unexpected member 'x'"},
      {"login without password", R"({"id":4,"login":{"operator":"C"}})", 4,
       "malformed login: member 'password' missing or not a text"},
      {"cut short login", R"({"id":4,"login":{"operator":"C","password":"hunter2)", nullptr,
       "request is not JSON: syntax error at byte"},
      {"too deep", std::string(200, '[') + std::string(200, ']'), nullptr,
       "request refused: JSON nested deeper"},
  };
  for (const auto& c : cases) {
    const json answer = json::parse(dispatcher->handleText(c.text, connection));
    EXPECT_EQ(answer.at("id"), c.id) << c.name;
    // An answer without an error yields "(no error)", which matches no row and so fails the check
    // below.
    const std::string error = answer.value("error", "(no error)");
    // rfind with position 0 tests only the start of the text, so the table can leave out endings
    // such as the byte position of a syntax error.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.name << ": " << error;
    // Matters for the login that is cut short: a parser's message may quote the input near the
    // error, and here that input holds the password.
    EXPECT_EQ(error.find("hunter2"), std::string::npos) << c.name << ": the answer repeats the password";
  }
}

TEST_F(DispatcherFixture, ArgumentThatIsNotAValueIsNamed) {
  // Written by hand because makeCallText takes Variants and could not produce this argument.
  // {"$nope":1} is valid JSON but encodes no value; the "a" before it is good, so the error must
  // name argument 2.
  const std::string text = R"({"id":3,"object":"Dlv25200.rdmManuDelivery","method":"Echo","session":")" +
                           token + R"(","args":["a",{"$nope":1}]})";
  const std::string error = json::parse(dispatcher->handleText(text, connection)).at("error");
  EXPECT_EQ(error.rfind("Echo: argument 2 malformed", 0), 0u) << error;
}

TEST_F(DispatcherFixture, ResultThatCannotBeSentIsAnErrorNotACrash) {
  // The method itself succeeds; the failure comes when its result is turned into JSON, which has
  // no way to write NaN. The caller still gets an answer with the request's id.
  dispatcher->object(kDeliveryObject).add("Nan", [](CallContext&, const std::vector<Variant>&) {
    return Variant(std::numeric_limits<double>::quiet_NaN());
  });
  EXPECT_EQ(errorOf("Nan", {}).rfind("Nan: result cannot be sent", 0), 0u);
}

// A method in both forms answers calls through its text form; whatever that form wrote before it
// failed never reaches the caller.
TEST_F(DispatcherFixture, WritingMethodsAnswerWithTheirTextAndFailCleanly) {
  // The lambdas below hold this layout by reference, so it must outlive every call of the method;
  // here both end with the test.
  const PacketLayout layout({FieldDef{"NUMERO", FieldType::String, 4, false, ""}});
  // The by-value form shared by the methods below. If it were used for an answer, the result would
  // be the text "by value" and not a packet.
  auto value = [](CallContext&, const std::vector<Variant>&) { return Variant("by value"); };
  auto& object = dispatcher->object(kDeliveryObject);
  object.add("Written", {ArgKind::Text}, value,
             [&](CallContext& ctx, const std::vector<Variant>& a, std::string& out) {
               PacketTextWriter writer(out, layout, PacketTextWriter::Form::Tagged);
               writer.addRow(std::vector<Variant>{a[0]});
               // The second row carries the session's operator, which shows that the text form
               // gets the same call context as a by-value method.
               writer.addRow(std::vector<Variant>{Variant(ctx.operatorCode())});
               writer.finish();
             });
  object.add("FailsHalfWay", {}, value, [](CallContext&, const std::vector<Variant>&, std::string& out) {
    // Leaves the start of a packet in the output before throwing. If any of it reached the answer,
    // errorOf could not parse the text as JSON.
    out += "{\"$packet\":{\"fields\":[";
    throw std::runtime_error("FailsHalfWay: the database went away");
  });
  const PacketLayout floats({FieldDef{"VR", FieldType::Float, 0, false, ""}});
  object.add("WritesNaN", {}, value, [&](CallContext&, const std::vector<Variant>&, std::string& out) {
    PacketTextWriter writer(out, floats, PacketTextWriter::Form::Tagged);
    writer.addRow(std::vector<Variant>{std::numeric_limits<double>::quiet_NaN()});
  });

  const json answer = call("Written", {"0001"});
  ASSERT_TRUE(answer.contains("result")) << answer.dump();
  // Copied into a packet of its own, because the decoded Variant is a temporary that is gone after
  // this statement.
  const DataPacket packet = decodeVariant(answer["result"]).packetRef();
  ASSERT_EQ(packet.rows.size(), 2u);
  EXPECT_EQ(packet.rows[0].values[0], Variant("0001"));
  EXPECT_EQ(packet.rows[1].values[0], Variant("C"));
  // Declared arguments are checked before the text form runs.
  EXPECT_EQ(errorOf("Written", {1}), "Written: argument 1: expected text, got whole number");

  // The name in front is part of the exception's own message, which is passed on without an
  // addition.
  EXPECT_EQ(errorOf("FailsHalfWay", {}), "FailsHalfWay: the database went away");
  EXPECT_EQ(errorOf("WritesNaN", {}).rfind("WritesNaN: result cannot be sent", 0), 0u);
  // And the connection goes on serving.
  EXPECT_TRUE(call("Written", {"x"}).contains("result"));
  // Both forms or none.
  EXPECT_THROW(object.add("Half", {}, value, WritingMethod{}), std::invalid_argument);
}

}  // namespace
}  // namespace dlv::rpc
