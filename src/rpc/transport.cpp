/*
 * Carries request texts to a dispatcher and brings back the answers, over a TCP socket or by a
 * direct call in the same process. The TCP side offers blocking methods built on asynchronous
 * operations: each is started, then driven on the calling thread until it completes or its
 * deadline passes. A time-out or failure while connecting, sending or receiving closes the
 * connection and surfaces as ConnectionError, after which open() can connect again. Both
 * transports must be opened before roundTrip(), and neither takes a lock.
 */
#include "rpc/transport.h"

#include "rpc/asio_include.h"

#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/messages.h"

namespace dlv::rpc {

using Clock = std::chrono::steady_clock;

struct TcpTransport::Impl {
  std::string host;
  std::uint16_t port;
  TcpOptions options;
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  FrameDecoder decoder;
  std::array<char, 64 * 1024> chunk{};

  Impl(std::string h, std::uint16_t p, TcpOptions o)
      : host(std::move(h)), port(p), options(o), decoder(o.maxFrameBytes) {}

  std::string peer() const { return host + ":" + std::to_string(port); }

  // Errors are ignored because the socket may be unconnected or already closed. The fresh decoder
  // drops a half-received frame, which would otherwise be joined to the first bytes of the next
  // connection.
  void closeSocket() {
    std::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    decoder = FrameDecoder(options.maxFrameBytes);
  }

  // Runs the asynchronous operation that `start` begins until it completes or `deadline` passes.
  // `done` is set by the operation's handler.
  template <typename Start>
  std::error_code run(Start start, Clock::time_point deadline, const char* what) {
    std::error_code result = asio::error::would_block;
    bool done = false;
    start([&](std::error_code ec) {
      result = ec;
      done = true;
    });
    // An io_context that ran out of work stays stopped; without the restart the next operation's
    // handler would not run and the loop would spin until the deadline.
    io.restart();
    // NOLINTNEXTLINE(bugprone-infinite-loop): the handler run by io.run_one_for sets done
    while (!done) {
      const auto now = Clock::now();
      if (now >= deadline) break;
      io.run_one_for(deadline - now);
    }
    if (!done) {
      // After a time-out the stream's position is unknown: a late answer could be taken for that
      // of the next request, so the connection is given up.
      closeSocket();
      io.restart();
      io.run();  // lets the cancelled operation finish before its state goes away
      throw ConnectionError(std::string(what) + " " + peer() + " timed out");
    }
    return result;
  }

  void fail(const std::string& what, const std::error_code& ec) {
    closeSocket();
    throw ConnectionError(what + " " + peer() + " failed: " + ec.message());
  }
};

TcpTransport::TcpTransport(std::string host, std::uint16_t port, TcpOptions options)
    : impl_(std::make_unique<Impl>(std::move(host), port, options)) {}

TcpTransport::~TcpTransport() { close(); }

std::string TcpTransport::describe() const { return impl_->peer(); }

bool TcpTransport::isOpen() const { return impl_->socket.is_open(); }

void TcpTransport::open() {
  if (isOpen()) return;
  Impl& m = *impl_;
  if (m.host.empty()) throw ConnectionError("connecting: no host set");
  // One deadline covers both steps: with a connectTimeout of 5 s, a lookup taking 2 s leaves 3 s
  // for connecting.
  const auto deadline = Clock::now() + m.options.connectTimeout;
  asio::ip::tcp::resolver resolver(m.io);
  asio::ip::tcp::resolver::results_type endpoints;
  auto ec = m.run(
      [&](auto handler) {
        resolver.async_resolve(
            m.host, std::to_string(m.port),
            [&endpoints, handler](std::error_code e, asio::ip::tcp::resolver::results_type r) {
              endpoints = std::move(r);
              handler(e);
            });
      },
      deadline, "resolving");
  if (ec) m.fail("resolving", ec);
  ec = m.run(
      [&](auto handler) {
        asio::async_connect(m.socket, endpoints,
                            [handler](std::error_code e, const asio::ip::tcp::endpoint&) { handler(e); });
      },
      deadline, "connecting to");
  if (ec) m.fail("connecting to", ec);
  // Lets small requests go out at once instead of being held back to be merged; a failure is
  // ignored, as the connection works without it.
  m.socket.set_option(asio::ip::tcp::no_delay(true), ec);
}

void TcpTransport::close() {
  if (impl_) impl_->closeSocket();
}

// Bytes go out as given, with no length header added and no size check, so framing is up to the
// caller.
void TcpTransport::sendRaw(const std::string& bytes) {
  Impl& m = *impl_;
  if (!isOpen()) throw ConnectionError("sending to " + m.peer() + ": not connected");
  const auto deadline = Clock::now() + m.options.requestTimeout;
  auto ec = m.run(
      [&](auto handler) {
        asio::async_write(m.socket, asio::buffer(bytes),
                          [handler](std::error_code e, std::size_t) { handler(e); });
      },
      deadline, "sending to");
  if (ec) m.fail("sending to", ec);
}

std::string TcpTransport::receiveFrame() {
  Impl& m = *impl_;
  if (!isOpen()) throw ConnectionError("receiving from " + m.peer() + ": not connected");
  const auto deadline = Clock::now() + m.options.requestTimeout;
  for (;;) {
    // The decoder is asked before the socket because an earlier read may have brought more than
    // one frame; waiting for new bytes could then time out with the answer already here.
    std::optional<std::string> frame;
    try {
      frame = m.decoder.next();
    } catch (const FrameError& e) {
      m.closeSocket();
      throw ConnectionError("answer from " + m.peer() + " refused: " + e.what());
    }
    if (frame) return std::move(*frame);
    std::size_t got = 0;
    auto ec = m.run(
        [&](auto handler) {
          m.socket.async_read_some(asio::buffer(m.chunk), [&got, handler](std::error_code e, std::size_t n) {
            got = n;
            handler(e);
          });
        },
        deadline, "waiting for the answer of");
    if (ec == asio::error::eof) {
      m.closeSocket();
      throw ConnectionError("connection to " + m.peer() + " closed by the server");
    }
    if (ec) m.fail("receiving from", ec);
    m.decoder.feed(std::string_view(m.chunk.data(), got));
  }
}

// Half-closes the connection: the server sees the end of the stream, while answers can still be
// received.
void TcpTransport::shutdownSend() {
  std::error_code ignored;
  impl_->socket.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
}

std::string TcpTransport::roundTrip(const std::string& requestText) {
  Impl& m = *impl_;
  // Checked before anything is sent, so an oversized request leaves the connection open and
  // usable.
  if (requestText.size() > m.options.maxFrameBytes) {
    throw ConnectionError("request to " + m.peer() + " not sent: frame of " +
                          std::to_string(requestText.size()) + " bytes is over the limit of " +
                          std::to_string(m.options.maxFrameBytes) + " bytes");
  }
  if (!isOpen()) throw ConnectionError("sending to " + m.peer() + ": not connected");
  // The header and the request go out in one write, without copying the request into a frame.
  const auto header = encodeFrameLength(static_cast<std::uint32_t>(requestText.size()));
  // The buffers only point at header and requestText; both outlive the write because run() returns
  // or throws only after the handler has run.
  const std::array<asio::const_buffer, 2> buffers{asio::buffer(header), asio::buffer(requestText)};
  // Sending has its own deadline and receiveFrame() starts another, so with a requestTimeout of 30
  // s a round trip may take close to 60 s.
  const auto deadline = Clock::now() + m.options.requestTimeout;
  auto ec = m.run(
      [&](auto handler) {
        asio::async_write(m.socket, buffers, [handler](std::error_code e, std::size_t) { handler(e); });
      },
      deadline, "sending to");
  if (ec) m.fail("sending to", ec);
  return receiveFrame();
}

InProcessTransport::InProcessTransport(std::shared_ptr<Dispatcher> dispatcher, std::size_t maxFrameBytes)
    : dispatcher_(std::move(dispatcher)), maxFrameBytes_(maxFrameBytes) {
  if (!dispatcher_) throw std::invalid_argument("InProcessTransport: dispatcher is null");
}

InProcessTransport::~InProcessTransport() { close(); }

void InProcessTransport::open() {
  if (open_) return;
  connection_ = dispatcher_->openConnection();
  open_ = true;
}

// The open_ check makes the dispatcher hear of each opened connection's end once, even when the
// destructor follows an explicit close().
void InProcessTransport::close() {
  if (!open_) return;
  dispatcher_->closeConnection(connection_);
  open_ = false;
}

std::string InProcessTransport::roundTrip(const std::string& requestText) {
  if (!open_) throw ConnectionError("in-process transport: not open");
  // The same limit as on a socket, so that nothing passes here that a real link would refuse.
  if (requestText.size() > maxFrameBytes_) {
    throw ConnectionError("request not sent: frame of " + std::to_string(requestText.size()) +
                          " bytes is over the limit of " + std::to_string(maxFrameBytes_) + " bytes");
  }
  return dispatcher_->handleText(requestText, connection_);
}

TransportFactory tcpTransportFactory(TcpOptions options) {
  return [options](const std::string& host, std::uint16_t port) -> std::unique_ptr<Transport> {
    return std::make_unique<TcpTransport>(host, port, options);
  };
}

TransportFactory inProcessTransportFactory(std::shared_ptr<Dispatcher> dispatcher) {
  // Host and port are ignored; the transports made here share the one dispatcher and ask it for a
  // connection when opened.
  return [dispatcher](const std::string&, std::uint16_t) -> std::unique_ptr<Transport> {
    return std::make_unique<InProcessTransport>(dispatcher);
  };
}

}  // namespace dlv::rpc
