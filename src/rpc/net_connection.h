// TNetConnection: the client's connection to one application server object, called late-bound by
// method name, synchronously.
//
//   TNetConnection net("Dlv25200.rdmManuDelivery");
//   net.BeforeConnect = [](TNetConnection& c) { c.setHost(WebURL()); c.setPort(WebPort()); };
//   net.connect();                      // runs BeforeConnect, then opens the link
//   net.login("C", "P");                // or net.setSession(otherConnection) before connect()
//   Variant r = net.call("GetDelivery", {branch, airline, flight, leg, date});
//
// ThrowException decides what an error answer of the server does:
//   on   call() throws ServerError, whose what() is the server's text unchanged;
//   off  call() returns the error result of rpc/call_result.h (makeErrorResult), which the house
//        result check CheckResultServ recognises and reports. This is how the screens use it.
// Failures of the link itself (cannot connect, time-out, connection lost, a malformed answer) always
// throw ConnectionError or ProtocolError: there is no answer to hand back.
//
// Sessions: a session is bound to the link it was made on (the server refuses its token on any
// other). A connection gets one by login() on its own link, or by setSession(other), which makes it
// share the other connection's link and session; calls of the two are then serialised on that link.
// Disconnecting the connection that opened a link closes it (and the server ends its sessions);
// disconnecting a sharing connection only detaches it, and connect() attaches it again.
//
// A broken link comes back on the next action: connect(), login() and call() on a connection whose
// link broke (server stopped, time-out, connection lost) open a new one in its place, which every
// connection sharing it uses. A link that had a session has lost it (the server ends the sessions
// of a closed link): OnSessionLost of the connection that opened it then logs in again (a host
// asks for the password), or throws to give up (Abort for a user who cancelled). The call that
// finds the link broken is not sent again: it fails with ConnectionError, whose userText() tells
// the user that the server could not be reached. login() on a link the server closed while it
// waited (the server's login time-out) makes the link again and tries once more. A call that the
// server refuses because it no longer knows the session (it expired) logs in again the same way
// and is sent once more (the server ran nothing of it).
//
// Thread-safety: one TNetConnection is used by one thread at a time; connections that share a link
// may be used from different threads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/variant.h"
#include "rpc/transport.h"

namespace dlv::rpc {

class TNetConnection {
 public:
  explicit TNetConnection(std::string serverName = {});
  ~TNetConnection();
  TNetConnection(const TNetConnection&) = delete;
  TNetConnection& operator=(const TNetConnection&) = delete;

  // Runs each time the connection is about to open; sets host and port (from the login values).
  std::function<void(TNetConnection&)> BeforeConnect;
  // Runs on the connection that opened a link, when that link was made again without the session
  // it had: logs in again with login(), or throws.
  std::function<void(TNetConnection&)> OnSessionLost;

  const std::string& serverName() const { return serverName_; }
  void setServerName(std::string name) { serverName_ = std::move(name); }
  const std::string& host() const { return host_; }
  void setHost(std::string host) { host_ = std::move(host); }
  std::uint16_t port() const { return port_; }
  void setPort(std::uint16_t port) { port_ = port; }
  bool throwException() const { return throwException_; }
  void setThrowException(bool on) { throwException_ = on; }

  // How the link is made: TCP (the default) or in process (tests, the scenario runner).
  void setTransportFactory(TransportFactory factory);

  void connect();
  void disconnect();
  bool connected() const;

  // Logs in on this connection's link. Throws ServerError with the server's refusal (whatever
  // ThrowException says: a refused login has no result to return).
  void login(const std::string& operatorCode, const std::string& password);
  // Shares the link and session of `other`, which must be able to share one (canShare). This
  // connection is disconnected from its own link first; call connect() afterwards.
  void setSession(const TNetConnection& other);
  bool hasSession() const;
  // True when setSession(*this) gives a working session: this connection has one, or had one on a
  // link that broke and OnSessionLost logs in again.
  bool canShare() const;
  // The operator of the session, "" when there is none.
  std::string sessionOperator() const;
  // Expiry of the session as the server stated it (ISO 8601 UTC), "" when there is none.
  std::string sessionExpires() const;

  Variant call(const std::string& method, const std::vector<Variant>& args = {});

 private:
  struct Link;
  std::string describe() const;
  void restoreLink();
  void restoreTransportOnly();
  void loginAgainOnLink();
  void loginOnce(const std::string& operatorCode, const std::string& password);

  std::string serverName_;
  std::string host_;
  std::uint16_t port_ = 0;
  bool throwException_ = true;
  TransportFactory factory_;
  std::shared_ptr<Link> link_;
  bool ownsLink_ = false;
  bool connected_ = false;
};

}  // namespace dlv::rpc
