// The seam between a client connection and the server: a Transport sends one request text and
// returns the answer text. Two kinds:
//   TcpTransport        frames over a TCP socket (Asio), with time-outs for connecting and for each
//                       request; a failed or timed-out exchange closes the socket, since the stream
//                       can no longer be trusted to be in step.
//   InProcessTransport  hands the text straight to a Dispatcher in the same process, as one
//                       connection of its own (sessions are bound to it like to a socket).
// Both carry the same JSON texts, so a client sees the same results through either.
// Not thread-safe: one exchange at a time per transport (TNetConnection serialises them).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rpc/framing.h"
#include "rpc/session.h"

namespace dlv::rpc {

class Dispatcher;

class Transport {
 public:
  virtual ~Transport() = default;
  // Throws ConnectionError naming the peer when it cannot be reached.
  virtual void open() = 0;
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  // Throws ConnectionError when the exchange fails or times out; the transport is closed then.
  virtual std::string roundTrip(const std::string& requestText) = 0;
  // "127.0.0.1:4250" or "in-process", for error texts.
  virtual std::string describe() const = 0;
};

struct TcpOptions {
  std::chrono::milliseconds connectTimeout{std::chrono::seconds(10)};
  std::chrono::milliseconds requestTimeout{std::chrono::seconds(120)};
  std::size_t maxFrameBytes = kMaxFrameBytes;
};

class TcpTransport : public Transport {
 public:
  TcpTransport(std::string host, std::uint16_t port, TcpOptions options = {});
  ~TcpTransport() override;
  void open() override;
  void close() override;
  bool isOpen() const override;
  std::string roundTrip(const std::string& requestText) override;
  std::string describe() const override;

  // The raw link, for tests of the framing rules: sends bytes as they are and reads whole frames.
  void sendRaw(const std::string& bytes);
  std::string receiveFrame();
  void shutdownSend();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class InProcessTransport : public Transport {
 public:
  explicit InProcessTransport(std::shared_ptr<Dispatcher> dispatcher,
                              std::size_t maxFrameBytes = kMaxFrameBytes);
  ~InProcessTransport() override;
  void open() override;
  void close() override;
  bool isOpen() const override { return open_; }
  std::string roundTrip(const std::string& requestText) override;
  std::string describe() const override { return "in-process"; }

 private:
  std::shared_ptr<Dispatcher> dispatcher_;
  std::size_t maxFrameBytes_;
  ConnectionId connection_ = 0;
  bool open_ = false;
};

// Makes the transport for a connection once its before-connect step has set host and port.
using TransportFactory =
    std::function<std::unique_ptr<Transport>(const std::string& host, std::uint16_t port)>;
TransportFactory tcpTransportFactory(TcpOptions options = {});
TransportFactory inProcessTransportFactory(std::shared_ptr<Dispatcher> dispatcher);

}  // namespace dlv::rpc
