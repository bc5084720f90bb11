#include "rpc/net_connection.h"

#include <mutex>

#include "rpc/call_result.h"
#include "rpc/errors.h"
#include "rpc/messages.h"
#include "rpc/session.h"

namespace dlv::rpc {

struct TNetConnection::Link {
  std::mutex mutex;  // one exchange at a time; connections sharing the link share this
  std::unique_ptr<Transport> transport;
  std::int64_t nextId = 1;
  std::string token;
  std::string operatorCode;
  std::string expires;
  // How the link is made again once it broke, and who logs in on it again: the connection that
  // opened it (null once it let go), with the operator of the session the link had.
  TransportFactory factory;
  std::string host;
  std::uint16_t port = 0;
  TNetConnection* owner = nullptr;
  std::string lostOperator;

  bool isOpen() const { return transport && transport->isOpen(); }
  void close() {
    if (transport) transport->close();
    if (!operatorCode.empty()) lostOperator = operatorCode;
    token.clear();
    operatorCode.clear();
    expires.clear();
  }
  // Opens a new transport in place of a broken one; the connections sharing the link keep it.
  void reopen(const std::string& what) {
    auto fresh = factory(host, port);
    try {
      fresh->open();
    } catch (const ConnectionError& e) {
      throw ConnectionError(what + ": " + e.what());
    }
    transport = std::move(fresh);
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
  if (BeforeConnect) BeforeConnect(*this);
  if (link_) {
    // A link that broke is made again in place, so every connection sharing it comes back.
    connected_ = true;
    restoreLink();
    return;
  }
  auto link = std::make_shared<Link>();
  link->factory = factory_;
  link->host = host_;
  link->port = port_;
  link->owner = this;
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

void TNetConnection::restoreLink() {
  bool loginAgain = false;
  {
    std::lock_guard lock(link_->mutex);
    if (link_->isOpen()) return;
    if (!ownsLink_ && !link_->owner)
      throw ConnectionError(describe() + ": the shared session's link was closed by its owner");
    if (ownsLink_) {
      link_->host = host_;
      link_->port = port_;
    }
    link_->reopen("connection '" + serverName_ + "'");
    loginAgain = !link_->lostOperator.empty();
  }
  if (loginAgain) loginAgainOnLink();
}

void TNetConnection::loginAgainOnLink() {
  TNetConnection* owner = link_->owner;
  if (!owner || !owner->OnSessionLost)
    throw ConnectionError(describe() +
                          ": the link was made again, but its session is gone and no one logs in");
  owner->OnSessionLost(*owner);
  if (!hasSession()) throw ConnectionError(describe() + ": the link was made again without a session");
}

void TNetConnection::disconnect() {
  connected_ = false;
  if (link_ && ownsLink_) {
    const std::shared_ptr<Link> link = std::move(link_);  // outlives the lock below
    ownsLink_ = false;
    std::lock_guard lock(link->mutex);
    link->close();
    link->owner = nullptr;  // closed on purpose: nobody logs in on it again
    link->lostOperator.clear();
  }
}

void TNetConnection::login(const std::string& operatorCode, const std::string& password) {
  if (!connected_ || !link_) throw ConnectionError(describe() + ": login while not connected");
  if (!connected()) restoreTransportOnly();
  try {
    loginOnce(operatorCode, password);
  } catch (const ConnectionError&) {
    // A link that waited too long for its login (the server closes those) is made again, once.
    if (!ownsLink_) throw;
    restoreTransportOnly();
    loginOnce(operatorCode, password);
  }
}

void TNetConnection::restoreTransportOnly() {
  std::lock_guard lock(link_->mutex);
  if (!link_->isOpen()) link_->reopen(describe());
}

void TNetConnection::loginOnce(const std::string& operatorCode, const std::string& password) {
  std::lock_guard lock(link_->mutex);
  const std::int64_t id = link_->nextId++;
  const auto what = [this] { return describe() + ": login"; };
  const Answer answer =
      link_->parsed([](const std::string& t) { return parseAnswer(t); },
                    link_->roundTrip(makeLoginText(id, operatorCode, password), what), what);
  link_->checkId(answer.id, id, answer.error, what);
  if (answer.error) throw ServerError(*answer.error, serverName_, "login");
  const auto& result = answer.result;
  if (!result.is_object() || !result.contains("session") || !result["session"].is_string()) {
    throw ProtocolError(describe() + ": login answer without a session");
  }
  link_->token = result["session"].get<std::string>();
  link_->operatorCode = operatorCode;
  link_->lostOperator.clear();
  link_->expires = result.contains("expires") && result["expires"].is_string()
                       ? result["expires"].get<std::string>()
                       : std::string();
}

void TNetConnection::setSession(const TNetConnection& other) {
  if (&other == this) return;
  if (!other.link_ || !other.canShare()) {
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

bool TNetConnection::canShare() const {
  if (!link_) return false;
  std::lock_guard lock(link_->mutex);
  if (link_->isOpen() && !link_->token.empty()) return true;
  return !link_->lostOperator.empty() && link_->owner && link_->owner->OnSessionLost;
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
  if (!connected_ || !link_) throw ConnectionError(what() + " while not connected");
  // The link broke on an earlier action: this one makes it again (and logs in again).
  restoreLink();
  CallAnswer answer;
  for (bool again = true;;) {
    bool renew = false;
    {
      std::lock_guard lock(link_->mutex);
      const std::int64_t id = link_->nextId++;
      const std::string text = makeCallText(id, serverName_, method, link_->token, args);
      answer = link_->parsed([](const std::string& t) { return parseCallAnswer(t); },
                             link_->roundTrip(text, what), what);
      link_->checkId(answer.id, id, answer.error, what);
      // A session the server no longer knows (it expired) is logged in again once, and the call
      // sent again: the server refused it before running anything.
      renew = again && answer.error && *answer.error == kSessionRefusedText && !link_->token.empty() &&
              link_->owner && link_->owner->OnSessionLost;
      if (renew) {
        link_->lostOperator = link_->operatorCode;
        link_->token.clear();
        link_->operatorCode.clear();
      }
    }
    if (!renew) break;
    again = false;
    loginAgainOnLink();
  }
  if (answer.error) {
    if (throwException_) throw ServerError(*answer.error, serverName_, method);
    return makeErrorResult(*answer.error);
  }
  return std::move(answer.value);
}

}  // namespace dlv::rpc
