// Calls are written as text and read back without a JSON document when they have exactly the
// shape our clients write; every other request is read the slow way. Both must agree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/packet_codec.h"
#include "rpc/dispatcher.h"
#include "rpc/messages.h"
#include "rpc_fixture.h"

namespace dlv::rpc {
namespace {

using nlohmann::json;
using testing::kDeliveryObject;

// Each case goes through makeCallText and comes back by both readers. The text must equal the JSON
// built member by member here, parseRequest must take it in every case, and spliceCall must take
// it exactly when plain is set. A quote, a backslash, a control character or a letter outside
// ASCII in any one of the three names is enough to send the call the slow way, while empty names
// and an empty argument list are still plain.
TEST(CallText, IsTheJsonOfTheCallAndSplicesBackWhenPlain) {
  const Variant packet(testing::deliveryPacket(2, 4));
  struct Case {
    const char* name;
    std::int64_t id;
    std::string object, method, session;
    std::vector<Variant> args;
    bool plain;  // read back by spliceCall
  } cases[] = {
      {"no arguments", 1, kDeliveryObject, "Whoami", "tok", {}, true},
      {"values of every kind",
       -42,
       kDeliveryObject,
       "GetDelivery",
       std::string(64, 'a'),
       {"01", 7, 2.5, true, Variant(), DateTime::fromParts(2026, 12, 18, 10, 30), Blob{"\x01\xff"},
        Variant(Variant::Array{1, "x"}), packet},
       true},
      {"quote in the method", 2, kDeliveryObject, "Get\"Delivery", "tok", {}, false},
      {"backslash in the session", 3, kDeliveryObject, "Echo", "a\\b", {"x"}, false},
      {"control character in the object", 4, "Dlv\n25200", "Echo", "tok", {"x"}, false},
      {"letters outside ASCII", 5, "Dlv.Ação", "Echo", "tok", {"x"}, false},
      {"empty texts", 6, "", "", "", {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = makeCallText(c.id, c.object, c.method, c.session, c.args);
    json expectedArgs = json::array();
    // The arguments are compared in their encoded form, so the text must carry the same tagged
    // values that encodeVariant gives for each argument on its own.
    for (const Variant& arg : c.args) expectedArgs.push_back(encodeVariant(arg));
    const json expected = {{"id", c.id},
                           {"object", c.object},
                           {"method", c.method},
                           {"session", c.session},
                           {"args", expectedArgs}};
    // Compared as parsed JSON, so this does not pin the order of the members or the spacing; the
    // splice check below depends on those.
    EXPECT_EQ(json::parse(text), expected);
    // The slow reader has to take every case, plain or not, because it is the fallback for
    // whatever spliceCall declines.
    const Request request = parseRequest(parseJsonText(text, "request"));
    EXPECT_EQ(request.call.method, c.method);

    const std::optional<SplicedCall> spliced = spliceCall(text);
    // Checked in both directions: a plain call that is not spliced fails too, since it would
    // otherwise just go the slow way unnoticed.
    ASSERT_EQ(spliced.has_value(), c.plain);
    if (!spliced) continue;
    EXPECT_EQ(spliced->id, c.id);
    EXPECT_EQ(spliced->object, c.object);
    EXPECT_EQ(spliced->method, c.method);
    EXPECT_EQ(spliced->session, c.session);
    // The spliced arguments are still text and are decoded only here, as one array value, so they
    // compare with the whole argument list wrapped in a Variant array. With no arguments that is
    // an empty array.
    EXPECT_EQ(variantFromText(spliced->args), Variant(Variant::Array(c.args)));
  }
}

// A lone 0xFF byte can never be part of UTF-8, and json::parse would refuse the text if it were
// written through. It must come out as U+FFFD, the three bytes EF BF BD, with the "Echo" before it
// kept.
TEST(CallText, BytesThatAreNotUtf8AreReplacedNotLost) {
  const std::string text = makeCallText(1, kDeliveryObject, "Echo\xff", "tok", {});
  EXPECT_EQ(json::parse(text).at("method"), "Echo\xEF\xBF\xBD");
}

// Each text departs from the written shape in one way, and the quick reader must decline it
// instead of guessing. Some are valid JSON that the slow reader can judge, such as the swapped
// members or the added blank. Others are not JSON, such as the id 01. The id of twenty nines is
// valid JSON but exceeds 9223372036854775807, the largest std::int64_t.
TEST(CallText, OnlyTheExactShapeIsSpliced) {
  const char* const texts[] = {
      R"({"id":01,"object":"O","method":"M","session":"S","args":[]})",  // leading zero
      R"({"id":-,"object":"O","method":"M","session":"S","args":[]})",   // no digits
      R"({"id":99999999999999999999,"object":"O","method":"M","session":"S","args":[]})",
      R"({"id":1.5,"object":"O","method":"M","session":"S","args":[]})",
      R"({"id":1,"method":"M","object":"O","session":"S","args":[]})",        // members swapped
      R"({"id":1, "object":"O","method":"M","session":"S","args":[]})",       // spaced
      R"({"id":1,"object":"O","method":"M","session":"S","args":[]} )",       // trailing blank
      R"({"id":1,"object":"O\u0041","method":"M","session":"S","args":[]})",  // escape
      R"({"id":1,"object":"O","method":"M","session":"S","args":{}})",
      R"({"id":1,"object":"O","method":"M","session":"S","extra":1,"args":[]})",
      R"({"id":1,"object":"O","method":"M","session":"S"})",
      R"({"id":1,"object":"O","method":"M","session":"S,"args":[]})",  // unterminated text
      R"({"id":1,"login":{"operator":"C","password":"P"}})",
  };
  for (const char* text : texts) EXPECT_FALSE(spliceCall(text).has_value()) << text;
}

// The same request as the quick reader takes it and spaced out, which only the slow one takes:
// the answers must be the same, refusals included.
TEST(CallText, QuickAndSlowReadingsAnswerAlike) {
  auto dispatcher = testing::makeDispatcher();
  const ConnectionId connection = dispatcher->openConnection();
  // A second connection that never logs in, used to present the first one's token from the wrong
  // place.
  const ConnectionId other = dispatcher->openConnection();
  const json login = json::parse(dispatcher->handleText(makeLoginText(1, "C", "secret"), connection));
  // The token is made at login, so the case texts can only be put together after this point.
  const std::string token = login.at("result").at("session").get<std::string>();
  const Variant date = DateTime::fromParts(2026, 12, 18);

  // The five arguments of GetDelivery as raw text, with the date in its tagged form, the
  // counterpart of the Variant list used in the "packet result" case.
  const std::string args5 = R"(["1","AB","100","01",{"$date":"2026-12-18"}])";
  // Joins the pieces in the exact member order and spacing that spliceCall takes. The arguments go
  // in as raw text, so a case can send something that is no value, such as {"$nope":1}. Nothing is
  // escaped, so the names passed in must be free of quotes and backslashes.
  const auto callText = [&](const std::string& object, const std::string& method, const std::string& session,
                            const std::string& args) {
    return R"({"id":9,"object":")" + object + R"(","method":")" + method + R"(","session":")" + session +
           R"(","args":)" + args + "}";
  };
  struct Case {
    const char* name;
    std::string text;
    ConnectionId on;
    const char* expected;  // in the answer
  } cases[] = {
      {"result", makeCallText(9, kDeliveryObject, "Echo", token, {"x"}), connection, R"("result":"x")"},
      {"names in other letter case", callText("DLV25200.RDMMANUDELIVERY", "sum", token, "[2,3]"), connection,
       R"("result":5.0)"},
      {"packet result",
       makeCallText(9, kDeliveryObject, "GetDelivery", token, {"1", "AB", "100", "01", date}), connection,
       R"("result":{"$packet")"},
      {"unknown session", callText(kDeliveryObject, "Echo", std::string(64, 'b'), "[1]"), connection,
       "session expired or unknown"},
      {"session of another connection", callText(kDeliveryObject, "Echo", token, "[1]"), other,
       "session expired or unknown"},
      {"unknown object", callText("Nope", "Echo", token, "[1]"), connection, "unknown server object 'Nope'"},
      {"unknown method", callText(kDeliveryObject, "Nope", token, "[1]"), connection,
       "unknown method 'Nope'"},
      {"wrong kind", callText(kDeliveryObject, "Sum", token, "[1.5,2]"), connection,
       "Sum: argument 1: expected whole number, got float"},
      {"wrong count", callText(kDeliveryObject, "GetDelivery", token, "[]"), connection,
       "GetDelivery: expects 5 arguments, got 0"},
      {"argument not a value", callText(kDeliveryObject, "Echo", token, R"([{"$nope":1}])"), connection,
       "Echo: argument 1 malformed"},
      {"bad session before a bad argument", callText(kDeliveryObject, "Echo", "x", R"([{"$nope":1}])"),
       connection, "session expired or unknown"},
      {"declared arguments", callText(kDeliveryObject, "GetDelivery", token, args5), connection,
       R"("result")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this check a case that had slipped out of the quick shape would compare the slow
    // reader with itself and pass.
    ASSERT_TRUE(spliceCall(c.text).has_value()) << c.text;
    // Parsing and dumping with an indent of 1 keeps the content but adds line breaks and blanks,
    // and json also sorts the members by name, so "args" comes first. Either change is enough to
    // keep the quick reader away.
    const std::string slowText = json::parse(c.text).dump(1);
    ASSERT_FALSE(spliceCall(slowText).has_value());
    const std::string quick = dispatcher->handleText(c.text, c.on);
    // The whole answer texts are compared, not only their meaning, so a refusal must have the same
    // wording whichever reader took the request.
    EXPECT_EQ(quick, dispatcher->handleText(slowText, c.on));
    EXPECT_NE(quick.find(c.expected), std::string::npos) << quick;
    // Refusals must carry the id of the request as well, or the caller could not match them to its
    // call.
    EXPECT_EQ(json::parse(quick).at("id"), 9);
  }
}

// Texts of the call's shape that are not JSON at all go to the slow reader, which refuses them.
TEST(CallText, SplicedShapeThatIsNotJsonIsRefused) {
  auto dispatcher = testing::makeDispatcher();
  const ConnectionId connection = dispatcher->openConnection();
  const json login = json::parse(dispatcher->handleText(makeLoginText(1, "C", "secret"), connection));
  const std::string token = login.at("result").at("session").get<std::string>();
  // Each of these starts with '[' and ends with ']', so the ends alone look like an argument array
  // and only reading what lies between shows the fault. In "[1],[2]", for example, the first array
  // closes before the text is over.
  for (const std::string args : {"[1]]", "[1],[2]", "[[1]", "[\"x\"] x]"}) {
    const std::string text = R"({"id":3,"object":")" + std::string(kDeliveryObject) +
                             R"(","method":"Echo","session":")" + token + R"(","args":)" + args + "}";
    // Object, method and token are all good here, so the refusal can only come from the arguments.
    // It must be the one for text that is not JSON, not one about a malformed argument.
    const std::string answer = dispatcher->handleText(text, connection);
    EXPECT_NE(answer.find("request is not JSON"), std::string::npos) << text << " -> " << answer;
  }
}

}  // namespace
}  // namespace dlv::rpc
