// The application server's TCP end: accepts connections on a listen address (127.0.0.1 unless
// told otherwise), reads frames, hands each request to a Dispatcher and writes the answer back.
//
// Each connection is served by a thread of its own, which reads its requests, runs the calls and
// writes the answers with blocking socket calls: a request reaches its method with no hand-over
// between threads, which on a loaded or an idle machine costs more than a screen's read itself,
// and a slow call, a refused login's delay or a malformed request on one connection never holds up
// another. The connection limits bound the threads: in total, per peer address, and for connections
// not yet logged in (which may send only small frames), with the last slots kept for addresses that
// have none waiting. A connection over a limit gets an error frame, if its socket takes it at once,
// and is closed. Requests of one connection are answered in the
// order they came. Framing faults: a zero-length or non-JSON frame gets an error answer and the
// connection keeps serving; a length over the limit gets an error answer and the connection is
// closed (the stream cannot be resynchronised), as does a frame cut short by the peer closing its
// side. Time-outs close the connection: no complete login within `loginTimeout` of accepting it;
// no request for `idleTimeout`; a frame begun but not completed within `frameTimeout`; a batch of
// answers the peer has not taken in full within `frameTimeout`. No time-out runs while a call does. After an
// answer a thread may look for its connection's next request for a moment (`answerSpin`, off by
// default) before it sleeps. Logs (spdlog) name connections by number and peer address; they never hold
// passwords, tokens or request contents.
//
// Thread-safety: start() and stop() from one controlling thread; port() and connectionCount()
// from any.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "rpc/framing.h"

namespace dlv::rpc {

class Dispatcher;

struct ServerOptions {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;  // 0: an ephemeral port, readable with port() after start()
  std::size_t maxFrameBytes = kMaxFrameBytes;
  // Until its login succeeds a connection may send only frames of this size; a longer one is
  // refused as soon as its header is in, and the connection closed.
  std::size_t maxLoginFrameBytes = 4096;
  std::size_t maxConnections = 256;        // and so the threads serving them
  std::size_t maxConnectionsPerPeer = 64;  // of one address, logged in or not
  std::size_t maxWaitingPerPeer = 16;      // of one address, not yet logged in
  std::size_t maxWaitingLogins = 128;      // of all addresses, not yet logged in
  // When fewer than this many slots are left, only an address with no connection waiting for its
  // login gets one: a few peers cannot keep every other one out.
  std::size_t loginReserve = 8;
  std::chrono::milliseconds loginTimeout{std::chrono::seconds(30)};
  std::chrono::milliseconds idleTimeout{std::chrono::minutes(30)};
  std::chrono::milliseconds frameTimeout{std::chrono::seconds(60)};
  // After answering, how long a connection's thread keeps looking for the next request before it
  // sleeps; 0, the default, sleeps at once. Looking saved no measurable time of a screen's calls
  // and burnt its whole budget of a core after every answer a client did not follow at once
  // (docs/protocol.md, "Limits and time-outs").
  std::chrono::microseconds answerSpin{0};
  // How many threads may look at once; more sleep at once, so that looking never takes the cores
  // that calls need. 0: half the machine's cores, at least one.
  std::size_t maxSpinning = 0;
};

class Server {
 public:
  Server(std::shared_ptr<Dispatcher> dispatcher, ServerOptions options = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds, listens and starts accepting. Throws std::runtime_error naming the address and port.
  void start();
  // Stops accepting, closes every connection once the call it is running (if any) has ended, and
  // joins the threads. Idempotent; a stopped server is not started again.
  void stop();

  std::uint16_t port() const;
  std::size_t connectionCount() const;

  struct Impl;  // private to server.cpp

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace dlv::rpc
