// Reads arbitrary bytes as a request the way the server does. The quick reader (spliceCall and the
// codec's text reader) and the document reader (parseJsonText, parseRequest, decodeVariant) must
// agree on every call the quick one takes: the same id, object, method, session and arguments of
// the same kinds. The head read (arguments skipped) must name the same call as the whole read.
// Then the dispatcher answers it (the text "SESSION" stands for a valid session), which must never
// throw, and its answer must be one JSON object with an id and a result or an error.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/packet_codec.h"
#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/messages.h"
#include "rpc/session.h"

namespace {

using dlv::Variant;

// Aborting is what makes the fuzzer record the input as a failure. Being noreturn also matters to
// the callers: compareReaders dereferences its optionals right after a check that ends here.
[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "request reading: %s\n", what);
  std::abort();
}

// The kinds are compared before the values because == alone lets 1 equal 1.0. Arrays are walked
// element by element for the same reason, so [1] against [1.0] differs at its first element.
// Packets are compared with == alone.
bool sameKinds(const Variant& a, const Variant& b) {
  if (a.kind() != b.kind() || !(a == b)) return false;
  if (a.kind() == dlv::VariantKind::Array) {
    const auto& x = a.arrayRef();
    const auto& y = b.arrayRef();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!sameKinds(x[i], y[i])) return false;
  }
  return true;
}

// One logged-in session, opened through the same handleText that later answers the inputs, so the
// token and the connection belong together.
struct World {
  std::shared_ptr<dlv::rpc::Dispatcher> dispatcher;
  dlv::rpc::ConnectionId connection = 0;
  std::string token;

  World() {
    auto auth = std::make_shared<dlv::rpc::InMemoryAuthenticator>();
    auth->add("C", "secret");
    dlv::rpc::SessionOptions options;
    // An input can itself be a login with a wrong password; zero delays keep such refusals from
    // slowing the run.
    options.failureDelayBase = std::chrono::milliseconds(0);
    options.failureDelayMax = std::chrono::milliseconds(0);
    dispatcher =
        std::make_shared<dlv::rpc::Dispatcher>(std::make_shared<dlv::rpc::SessionManager>(auth, options));
    // Echo declares no argument kinds and returns its arguments as one array, while Sum declares
    // two, so inputs can reach both ways of registering a method.
    dispatcher->object("Dlv25200.rdmManuDelivery")
        .add("Echo", [](dlv::rpc::CallContext&, const std::vector<Variant>& args) { return Variant(args); })
        .add("Sum", {dlv::rpc::ArgKind::Int, dlv::rpc::ArgKind::Float},
             [](dlv::rpc::CallContext&, const std::vector<Variant>& args) {
               return Variant(static_cast<double>(args[0].toInt()) + args[1].toFloat());
             });
    connection = dispatcher->openConnection("fuzz");
    const auto answer =
        nlohmann::json::parse(dispatcher->handleText(dlv::rpc::makeLoginText(1, "C", "secret"), connection));
    token = answer.at("result").at("session").get<std::string>();
  }
};

// Reads the text three ways and compares only what was accepted. A reader's refusal leaves its
// optional empty.
void compareReaders(std::string_view text) {
  const std::optional<dlv::rpc::SplicedCall> spliced = dlv::rpc::spliceCall(text);
  std::optional<Variant> quickArgs;
  if (spliced) {
    try {
      quickArgs = dlv::variantFromText(spliced->args);
    } catch (const dlv::PacketError&) {
    }
    // Arguments must form an array; a lone value such as 5 counts as not taken by the quick
    // reader.
    if (quickArgs && quickArgs->kind() != dlv::VariantKind::Array) quickArgs.reset();
  }
  std::optional<dlv::rpc::Request> whole;
  try {
    whole = dlv::rpc::parseRequest(dlv::rpc::parseJsonText(text, "request"));
  } catch (const dlv::rpc::ProtocolError&) {
  }
  std::optional<dlv::rpc::Request> head;
  try {
    head = dlv::rpc::parseRequest(dlv::rpc::parseJsonText(text, "request", dlv::rpc::JsonArgs::Skip),
                                  dlv::rpc::JsonArgs::Skip);
  } catch (const dlv::rpc::ProtocolError&) {
  }
  // The check runs one way only: the head read skips the arguments, so it may accept a request
  // whose arguments make the whole read fail.
  if (whole && !whole->login) {
    if (!head) fault("the head read refused a request the whole read took");
    if (head->id != whole->id || head->call.object != whole->call.object ||
        head->call.method != whole->call.method || head->call.session != whole->call.session)
      fault("the head read names another call than the whole read");
  }
  // The quick reader may decline any text, but what it takes the document reader must take too.
  if (!quickArgs) return;
  if (!whole || whole->login) fault("the quick reader took a call the document reader refuses");
  if (whole->id != spliced->id || whole->call.object != spliced->object ||
      whole->call.method != spliced->method || whole->call.session != spliced->session)
    fault("the readers disagree on the call's id, object, method or session");
  const auto& args = quickArgs->arrayRef();
  if (args.size() != whole->call.args.size()) fault("the readers disagree on the number of arguments");
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The whole read keeps its arguments undecoded, so each is decoded here before the comparison.
    Variant slow;
    try {
      slow = dlv::decodeVariant(whole->call.args[i]);
    } catch (const dlv::PacketError&) {
      fault("an argument the quick reader took is refused by the document reader");
    }
    if (!sameKinds(args[i], slow)) fault("the readers disagree on an argument");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static World world;
  std::string text(reinterpret_cast<const char*>(data), size);
  // The search resumes at the start of the inserted token, so the loop ends only if the token does
  // not contain the word itself.
  for (std::size_t at = text.find("SESSION"); at != std::string::npos; at = text.find("SESSION", at))
    text.replace(at, 7, world.token);
  compareReaders(text);
  std::string answer;
  try {
    answer = world.dispatcher->handleText(text, world.connection);
  } catch (...) {
    fault("the dispatcher threw");
  }
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(answer);
  } catch (const nlohmann::json::exception&) {
    fault("the answer is not JSON");
  }
  // Equal answers from the two contains calls mean both keys or neither: with result and error
  // both present, true == true is a fault.
  if (!parsed.is_object() || !parsed.contains("id") ||
      (parsed.contains("result") == parsed.contains("error")))
    fault("the answer is not one id with a result or an error");
  return 0;
}
