/*
 * Runs a client's calls over a link that several connections may share. connect() builds the Link
 * from the transport factory, login() stores the session token in it, and call() sends that token
 * with the request. Both login() and call() hold the link's mutex while they take an id, exchange
 * texts, parse the answer and compare ids. A lost connection, an unreadable answer or a wrong id
 * closes the link for all who share it; an error answer to the right request leaves it open.
 */
#include "rpc/net_connection.h"

#include <mutex>

#include "rpc/call_result.h"
#include "rpc/errors.h"
#include "rpc/messages.h"

namespace dlv::rpc {

// The functions here do not lock: roundTrip, checkId and parsed expect the caller to hold the
// mutex, and can therefore call close() themselves. Token and id counter live here so that
// connections sharing the link use the same ones.
struct TNetConnection::Link {
  std::mutex mutex;  // one exchange at a time; connections sharing the link share this
  std::unique_ptr<Transport> transport;
  std::int64_t nextId = 1;
  std::string token;
  std::string operatorCode;
  std::string expires;

  bool isOpen() const { return transport && transport->isOpen(); }
  // The session goes with its link. The transport object stays, so describe() can still name it.
  void close() {
    if (transport) transport->close();
    token.clear();
    operatorCode.clear();
    expires.clear();
  }

  // Sends one request and returns the answer text; a broken exchange closes the link. `what`
  // words the exchange for an error, and is called only then.
  template <typename What>
  std::string roundTrip(const std::string& text, const What& what) {
    if (!isOpen()) throw ConnectionError(what() + ": the link to the server is closed");
    try {
      return transport->roundTrip(text);
    } catch (const ConnectionError& e) {
      // If the link stayed open, a late answer could be taken for the answer to the next request.
      close();
      throw ConnectionError(what() + ": " + e.what());
    }
  }

  // An answer to another request means the link is out of step: nothing after it can be trusted.
  template <typename What>
  void checkId(const std::optional<std::int64_t>& got, std::int64_t id,
               const std::optional<std::string>& error, const What& what) {
    // A missing id counts as a mismatch. The server answers a refused frame with a null id, for
    // example, and its error text then goes into the exception.
    if (got && *got == id) return;
    close();
    throw ProtocolError(what() + ": answer does not match the request" +
                        (error ? ": " + *error : std::string()));
  }

  template <typename Parse, typename What>
  auto parsed(Parse parse, const std::string& text, const What& what) {
    try {
      return parse(text);
    } catch (const ProtocolError& e) {
      close();
      throw ProtocolError(what() + ": " + e.what());
    }
  }
};

TNetConnection::TNetConnection(std::string serverName)
    : serverName_(std::move(serverName)), factory_(tcpTransportFactory()) {}

TNetConnection::~TNetConnection() {
  try {
    disconnect();
  } catch (...) {
    // Closing a socket does not throw in practice; a destructor must not either way.
  }
}

std::string TNetConnection::describe() const {
  std::string text = "connection '" + serverName_ + "'";
  if (link_ && link_->transport) return text + " (" + link_->transport->describe() + ")";
  if (!host_.empty()) text += " (" + host_ + ":" + std::to_string(port_) + ")";
  return text;
}

void TNetConnection::setTransportFactory(TransportFactory factory) {
  if (!factory) throw std::invalid_argument(describe() + ": transport factory is empty");
  factory_ = std::move(factory);
}

// The flag alone is not enough: a failed exchange or the owner's disconnect() closes a shared link
// without resetting it here.
bool TNetConnection::connected() const { return connected_ && link_ && link_->isOpen(); }

void TNetConnection::connect() {
  if (connected()) return;
  // Has to run before host_ and port_ are handed to the factory, since it may set them.
  if (BeforeConnect) BeforeConnect(*this);
  if (link_ && !ownsLink_) {
    std::lock_guard lock(link_->mutex);
    if (!link_->isOpen()) throw ConnectionError(describe() + ": the shared session's link is closed");
    connected_ = true;
    return;
  }
  // Kept local until open() succeeds, so a failed attempt leaves link_ as it was. The new Link has
  // no token, so a reconnect needs another login().
  auto link = std::make_shared<Link>();
  link->transport = factory_(host_, port_);
  try {
    link->transport->open();
  } catch (const ConnectionError& e) {
    throw ConnectionError("connection '" + serverName_ + "': " + e.what());
  }
  link_ = std::move(link);
  ownsLink_ = true;
  connected_ = true;
}

void TNetConnection::disconnect() {
  connected_ = false;
  // A sharing connection keeps link_, which lets connect() attach it again.
  if (link_ && ownsLink_) {
    const std::shared_ptr<Link> link = std::move(link_);  // outlives the lock below
    ownsLink_ = false;
    std::lock_guard lock(link->mutex);
    link->close();
  }
}

void TNetConnection::login(const std::string& operatorCode, const std::string& password) {
  if (!connected()) throw ConnectionError(describe() + ": login while not connected");
  std::lock_guard lock(link_->mutex);
  const std::int64_t id = link_->nextId++;
  const auto what = [this] { return describe() + ": login"; };
  const Answer answer =
      link_->parsed([](const std::string& t) { return parseAnswer(t); },
                    link_->roundTrip(makeLoginText(id, operatorCode, password), what), what);
  // Comes before the error check, so that an error belonging to another request is not reported as
  // a refused login.
  link_->checkId(answer.id, id, answer.error, what);
  if (answer.error) throw ServerError(*answer.error, serverName_, "login");
  const auto& result = answer.result;
  // The contains() test must come first: [] with a missing key is undefined on a const object.
  if (!result.is_object() || !result.contains("session") || !result["session"].is_string()) {
    throw ProtocolError(describe() + ": login answer without a session");
  }
  link_->token = result["session"].get<std::string>();
  link_->operatorCode = operatorCode;
  link_->expires = result.contains("expires") && result["expires"].is_string()
                       ? result["expires"].get<std::string>()
                       : std::string();
}

void TNetConnection::setSession(const TNetConnection& other) {
  // Otherwise disconnect() below would close the very link that is to be shared.
  if (&other == this) return;
  // Tested before disconnect(), so a refusal leaves this connection as it was.
  if (!other.link_ || !other.hasSession()) {
    throw std::invalid_argument(describe() + ": setSession from " + other.describe() +
                                ", which has no session");
  }
  disconnect();
  link_ = other.link_;
  ownsLink_ = false;
  connected_ = false;
}

bool TNetConnection::hasSession() const {
  if (!link_) return false;
  std::lock_guard lock(link_->mutex);
  return link_->isOpen() && !link_->token.empty();
}

std::string TNetConnection::sessionOperator() const {
  if (!link_) return {};
  std::lock_guard lock(link_->mutex);
  return link_->operatorCode;
}

std::string TNetConnection::sessionExpires() const {
  if (!link_) return {};
  std::lock_guard lock(link_->mutex);
  return link_->expires;
}

Variant TNetConnection::call(const std::string& method, const std::vector<Variant>& args) {
  // Worded only for an error: a call that goes well builds no text but its request.
  const auto what = [this, &method] { return describe() + ": call '" + method + "'"; };
  if (!connected()) throw ConnectionError(what() + " while not connected");
  CallAnswer answer;
  {
    std::lock_guard lock(link_->mutex);
    const std::int64_t id = link_->nextId++;
    // An argument that cannot be written throws here, before anything is sent: the link stays open
    // and the id is merely skipped.
    const std::string text = makeCallText(id, serverName_, method, link_->token, args);
    answer = link_->parsed([](const std::string& t) { return parseCallAnswer(t); },
                           link_->roundTrip(text, what), what);
    link_->checkId(answer.id, id, answer.error, what);
  }
  if (answer.error) {
    if (throwException_) throw ServerError(*answer.error, serverName_, method);
    return makeErrorResult(*answer.error);
  }
  // The value is a member of `answer`, so a plain return would copy it.
  return std::move(answer.value);
}

}  // namespace dlv::rpc
