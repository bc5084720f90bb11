/*
 * Checks the JSON text that carries remote calls from both ends: what the make functions write is
 * parsed back, and hand-written text is fed to the parsers. The table-driven tests loop over rows
 * of input and expected outcome, so a new layout or error case is one more row. The last test
 * moves up a level and feeds whole answers through a TNetConnection by way of a transport that
 * replies with fixed text, showing that a ProtocolError also ends the link.
 */
#include "rpc/messages.h"

#include <gtest/gtest.h>

#include "core/packet_codec.h"
#include "rpc/errors.h"
#include "rpc/net_connection.h"
#include "rpc_fixture.h"

namespace dlv::rpc {
namespace {

TEST(Messages, ValueResultTextIsTheTaggedValueInTheAnswer) {
  const Variant value(Variant::Array{1, 2.5, "x", DateTime::fromParts(2026, 12, 18)});
  // The text is read back with the JSON library rather than parseCallAnswer, so a mistake shared
  // by the project's writer and reader of answers cannot hide here.
  const auto parsed = nlohmann::json::parse(makeValueResultText(-3, value));
  EXPECT_EQ(parsed.at("id"), -3);
  EXPECT_EQ(decodeVariant(parsed.at("result")), value);
}

TEST(Messages, CallAnswersReadTheSameWhateverTheirLayout) {
  const Variant packet(testing::deliveryPacket(3, 6));
  // The same encoded packet is spliced into hand-written JSON below, so that row differs from the
  // server's own text only in layout.
  const std::string packetText = variantToText(packet);
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::int64_t> id;
    std::optional<std::string> error;
    Variant value;
  } cases[] = {
      {"packet as the server writes it", makeValueResultText(4, packet), 4, std::nullopt, packet},
      {"array as the server writes it", makeValueResultText(5, Variant(Variant::Array{1, "a"})), 5,
       std::nullopt, Variant(Variant::Array{1, "a"})},
      {"spaced out", "{ \"id\" : 6 , \"result\" : " + packetText + " }", 6, std::nullopt, packet},
      {"members swapped", "{\"result\":\"x\",\"id\":7}", 7, std::nullopt, Variant("x")},
      {"error", makeErrorText(8, "no such delivery"), 8, "no such delivery", Variant()},
      {"result and error, splice-shaped", R"({"id":9,"result":1,"error":"refused"})", 9, "refused",
       Variant()},
      {"error without id", makeErrorText(std::nullopt, "empty frame"), std::nullopt, "empty frame",
       Variant()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CallAnswer answer = parseCallAnswer(c.text);
    EXPECT_EQ(answer.id, c.id);
    EXPECT_EQ(answer.error, c.error);
    // A row that expects an error leaves the value uncompared; its Variant() is only a filler.
    if (!c.error) {
      EXPECT_EQ(answer.value, c.value);
    }
  }
}

TEST(Messages, AHundredLevelsOfNestingPassAndAHundredAndOneAreRefused) {
  EXPECT_NO_THROW(parseJsonText(std::string(100, '[') + "1" + std::string(100, ']'), "request"));
  // Objects count as levels like arrays: 99 arrays around one object make 100 and pass, while 100
  // arrays around an empty object make 101 and are refused.
  EXPECT_NO_THROW(parseJsonText(std::string(99, '[') + "{\"a\":1}" + std::string(99, ']'), "request"));
  EXPECT_THROW(parseJsonText(std::string(101, '[') + std::string(101, ']'), "request"), ProtocolError);
  EXPECT_THROW(parseJsonText(std::string(100, '[') + "{}" + std::string(100, ']'), "request"), ProtocolError);
}

TEST(Messages, ARequestsHeadNamesTheCallWithoutItsArguments) {
  // The arguments come first in the text, so skipping them must still leave the members that
  // follow readable.
  const std::string text = R"({"args":[[1,2],"x"],"id":4,"session":"s","method":"M","object":"O"})";
  const nlohmann::json head = parseJsonText(text, "request", JsonArgs::Skip);
  EXPECT_FALSE(head.contains("args"));
  const Request r = parseRequest(head, JsonArgs::Skip);
  EXPECT_EQ(r.id, 4);
  EXPECT_EQ(r.call.object, "O");
  EXPECT_EQ(r.call.method, "M");
  EXPECT_EQ(r.call.session, "s");
  EXPECT_THROW(parseRequest(head), ProtocolError);  // the whole read needs the arguments
}

TEST(Messages, MalformedCallAnswersAreNamed) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"id":1,"result":{"$packet":{"fields":3}}})", "result malformed"},
      {R"({"id":1,"result":{"$nope":1}})", "result malformed"},
      {R"({"id":1})", "neither 'result' nor 'error'"},
      {R"({"id":1,"error":5})", "member 'error' is not a text"},
      {R"({"id":1,"result":)", "answer is not JSON"},
      {"[]", "not a JSON object"},
  };
  for (const auto& c : cases) {
    try {
      parseCallAnswer(c.text);
      // ADD_FAILURE records the miss and carries on, where FAIL would return and leave the
      // remaining rows untried.
      ADD_FAILURE() << c.text << ": no error";
    } catch (const ProtocolError& e) {
      // Only a fragment is searched for, so the wording around it may change freely.
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.text << ": " << e.what();
    }
  }
}

// Answers whatever it was given, to see how a connection takes answers no server of ours sends.
class CannedTransport : public Transport {
 public:
  explicit CannedTransport(std::string answer) : answer_(std::move(answer)) {}
  void open() override { open_ = true; }
  void close() override { open_ = false; }
  bool isOpen() const override { return open_; }
  // The request is ignored, so the answer's id cannot follow the one sent; this also lets the test
  // call without logging in.
  std::string roundTrip(const std::string&) override { return answer_; }
  std::string describe() const override { return "canned"; }

 private:
  std::string answer_;
  bool open_ = false;
};

TEST(Messages, ConnectionClosesTheLinkOnAnAnswerOutOfStep) {
  const struct {
    const char* answer;
    const char* error;
  } cases[] = {
      {R"({"id":999,"result":1})", "answer does not match the request"},
      {R"({"id":null,"error":"frame refused: too long"})",
       "answer does not match the request: frame refused"},
      {"not json", "answer is not JSON"},
  };
  for (const auto& c : cases) {
    // Each row needs a fresh connection, since the previous one ends up closed.
    TNetConnection net("Dlv25200.rdmManuDelivery");
    // The factory lambda captures this string by value and so keeps its own copy of the answer.
    const std::string answer = c.answer;
    net.setTransportFactory(
        [answer](const std::string&, std::uint16_t) { return std::make_unique<CannedTransport>(answer); });
    net.connect();
    try {
      net.call("GetDelivery");
      ADD_FAILURE() << c.answer << ": no error";
    } catch (const ProtocolError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("call 'GetDelivery'"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(net.connected()) << c.answer;
  }
}

}  // namespace
}  // namespace dlv::rpc
