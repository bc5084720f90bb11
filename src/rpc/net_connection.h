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
  // Shares the link and session of `other`, which must be connected with a session. This
  // connection is disconnected from its own link first; call connect() afterwards.
  void setSession(const TNetConnection& other);
  bool hasSession() const;
  // The operator of the session, "" when there is none.
  std::string sessionOperator() const;
  // Expiry of the session as the server stated it (ISO 8601 UTC), "" when there is none.
  std::string sessionExpires() const;

  Variant call(const std::string& method, const std::vector<Variant>& args = {});

 private:
  struct Link;
  std::string describe() const;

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
