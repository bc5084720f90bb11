#include "rpc/server.h"

#include <spdlog/spdlog.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>
#include "rpc/asio_include.h"

#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/messages.h"

namespace dlv::rpc {

namespace {

using asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

class Connection;

}  // namespace

struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
  std::shared_ptr<Dispatcher> dispatcher;
  ServerOptions options;
  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  tcp::acceptor acceptor{io};
  std::vector<std::thread> threads;
  std::unique_ptr<asio::thread_pool> workers;
  std::atomic<std::uint16_t> boundPort{0};
  std::atomic<bool> running{false};
  bool started = false;
  mutable std::mutex mutex;
  std::map<ConnectionId, std::weak_ptr<Connection>> connections;

  void accept();
  void forget(ConnectionId id) {
    std::lock_guard lock(mutex);
    connections.erase(id);
  }
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(std::shared_ptr<Server::Impl> server, tcp::socket socket, ConnectionId id)
      : server_(std::move(server)),
        socket_(std::move(socket)),
        timer_(socket_.get_executor()),
        delayTimer_(socket_.get_executor()),
        decoder_(server_->options.maxFrameBytes),
        id_(id),
        accepted_(SteadyClock::now()) {
    std::error_code ec;
    const auto endpoint = socket_.remote_endpoint(ec);
    peer_ = ec ? std::string("?") : endpoint.address().to_string() + ":" + std::to_string(endpoint.port());
    socket_.set_option(tcp::no_delay(true), ec);
  }

  void start() {
    spdlog::info("rpc server: connection {} from {}", id_, peer_);
    read();
  }

  // Runs on the connection's strand.
  void close() {
    if (closed_) return;
    closed_ = true;
    std::error_code ignored;
    timer_.cancel();
    delayTimer_.cancel();
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    server_->dispatcher->closeConnection(id_);
    server_->forget(id_);
    spdlog::info("rpc server: connection {} closed", id_);
  }

  void postClose() {
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->close(); });
  }

 private:
  // The deadline that applies while waiting for bytes: the frame's, when one has begun, else the
  // idle one; never later than the login deadline of a connection without a session.
  void armTimer() {
    const auto& o = server_->options;
    SteadyClock::time_point deadline =
        frameStarted_ ? *frameStarted_ + o.frameTimeout : SteadyClock::now() + o.idleTimeout;
    if (!loggedIn_) deadline = std::min(deadline, accepted_ + o.loginTimeout);
    armTimerAt(deadline);
  }

  // The timer is re-armed only when the deadline comes earlier than the wait already running: a
  // later one is picked up when that wait ends, so a busy connection costs no timer operations
  // per request.
  void armTimerAt(SteadyClock::time_point deadline) {
    deadline_ = deadline;
    if (timerArmed_ && timer_.expiry() <= deadline) return;
    timerArmed_ = true;
    const std::uint64_t generation = ++timerGeneration_;
    timer_.expires_at(deadline);
    timer_.async_wait([self = shared_from_this(), generation](std::error_code ec) {
      // A wait that was replaced, or one that ended after the connection closed, has nothing to do.
      if (ec == asio::error::operation_aborted || self->closed_ || generation != self->timerGeneration_)
        return;
      self->timerArmed_ = false;
      self->onTimer();
    });
  }

  void onTimer() {
    if (busy_) return;  // no time-out runs while the calls do; the next read arms the timer again
    if (deadline_ > SteadyClock::now()) {
      armTimerAt(deadline_);
      return;
    }
    spdlog::info("rpc server: connection {} timed out ({})", id_,
                 !loggedIn_      ? "no login"
                 : frameStarted_ ? "frame incomplete"
                                 : "idle");
    close();
  }

  void read() {
    if (closed_) return;
    busy_ = false;
    armTimer();
    socket_.async_read_some(
        asio::buffer(chunk_),
        [self = shared_from_this()](std::error_code ec, std::size_t n) { self->onRead(ec, n); });
  }

  void onRead(std::error_code ec, std::size_t n) {
    if (closed_) return;
    if (ec) {
      if (ec == asio::error::eof && decoder_.pendingBytes() > 0) {
        // The peer closed its side in the middle of a frame: say so, then close.
        std::string text = "truncated frame: the connection was closed after " +
                           std::to_string(decoder_.pendingBytes()) + " bytes";
        if (const auto length = decoder_.announcedLength()) {
          text += " of a frame announced as " + std::to_string(*length) + " bytes";
        }
        closeAfterWrite_ = true;
        deliver(encodeFrame(makeErrorText(std::nullopt, text)), std::chrono::milliseconds(0));
        return;
      }
      close();
      return;
    }
    decoder_.feed(std::string_view(chunk_.data(), n));
    processFrames();
  }

  // Answers the frames received so far, a batch at a time so that a flood of small requests never
  // piles up more than a batch of answers; reads again once none is left.
  void processFrames() {
    constexpr std::size_t kBatch = 16;
    std::vector<std::string> frames;
    std::string refusal;
    while (frames.size() < kBatch) {
      std::optional<std::string> frame;
      try {
        frame = decoder_.next();
      } catch (const FrameError& e) {
        spdlog::warn("rpc server: connection {}: {}", id_, e.what());
        refusal = encodeFrame(makeErrorText(std::nullopt, std::string("frame refused: ") + e.what()));
        closeAfterWrite_ = true;
        break;
      }
      if (!frame) break;
      frames.push_back(std::move(*frame));
    }
    frameStarted_ = decoder_.pendingBytes() > 0 ? std::optional(frameStarted_.value_or(SteadyClock::now()))
                                                : std::nullopt;
    if (frames.empty()) {
      if (!refusal.empty()) {
        deliver(std::move(refusal), std::chrono::milliseconds(0));
      } else {
        read();
      }
      return;
    }
    busy_ = true;  // no time-out runs while the calls do
    auto run = [self = shared_from_this(), frames = std::move(frames),
                refusal = std::move(refusal)]() mutable {
      std::string out;
      std::chrono::milliseconds delay{0};
      for (const auto& frame : frames) {
        auto [text, wait] = self->answer(frame);
        out += text;
        delay += wait;
      }
      out += refusal;
      return std::pair{std::move(out), delay};
    };
    if (!server_->workers) {
      // On this I/O thread, inside the connection's strand: the quickest way to the answer.
      auto [out, delay] = run();
      deliver(std::move(out), delay);
      return;
    }
    // On the worker pool, so that slow methods never hold up the I/O of other connections.
    asio::post(*server_->workers, [self = shared_from_this(), run = std::move(run)]() mutable {
      auto [out, delay] = run();
      asio::post(self->socket_.get_executor(),
                 [self, out = std::move(out), delay]() mutable { self->deliver(std::move(out), delay); });
    });
  }

  // May run on a worker thread: touches nothing of the connection but constants.
  std::pair<std::string, std::chrono::milliseconds> answer(const std::string& frame) {
    if (frame.empty()) {
      return {encodeFrame(makeErrorText(std::nullopt, "empty frame: a frame must hold one JSON message")),
              std::chrono::milliseconds(0)};
    }
    Dispatcher::Outcome outcome = server_->dispatcher->handle(frame, id_);
    try {
      return {encodeFrame(outcome.answer, server_->options.maxFrameBytes), outcome.delay};
    } catch (const FrameError& e) {
      std::optional<std::int64_t> id;
      try {
        id = messageId(parseJsonText(frame, "request"));
      } catch (const std::exception&) {
        // The request was read once already; an id that cannot be read again stays unknown.
      }
      spdlog::warn("rpc server: connection {}: answer too large: {}", id_, e.what());
      return {encodeFrame(makeErrorText(id, std::string("answer too large: ") + e.what())), outcome.delay};
    }
  }

  // Back on the strand: sends the answers, after a refused login's delay.
  void deliver(std::string out, std::chrono::milliseconds delay) {
    if (closed_) {
      server_->dispatcher->closeConnection(id_);  // a login that ended after the close leaves nothing behind
      return;
    }
    if (!loggedIn_) loggedIn_ = server_->dispatcher->sessions().hasSessionOn(id_);
    out_ = std::move(out);
    if (delay.count() <= 0) {
      write();
      return;
    }
    delayTimer_.expires_after(delay);
    delayTimer_.async_wait([self = shared_from_this()](std::error_code ec) {
      if (ec || self->closed_) return;
      self->write();
    });
  }

  void write() {
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this()](std::error_code ec, std::size_t) {
                        if (self->closed_) return;
                        self->out_.clear();
                        if (ec || self->closeAfterWrite_) {
                          self->close();
                          return;
                        }
                        self->processFrames();
                      });
  }

  std::shared_ptr<Server::Impl> server_;
  tcp::socket socket_;
  asio::steady_timer timer_;
  asio::steady_timer delayTimer_;
  FrameDecoder decoder_;
  ConnectionId id_;
  std::string peer_;
  SteadyClock::time_point accepted_;
  std::optional<SteadyClock::time_point> frameStarted_;
  SteadyClock::time_point deadline_;
  std::uint64_t timerGeneration_ = 0;
  bool timerArmed_ = false;
  bool busy_ = false;
  bool loggedIn_ = false;
  bool closed_ = false;
  bool closeAfterWrite_ = false;
  std::array<char, 64 * 1024> chunk_{};
  std::string out_;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept(asio::make_strand(io), [this](std::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec != asio::error::operation_aborted && running) {
        spdlog::warn("rpc server: accept failed: {}", ec.message());
        accept();
      }
      return;
    }
    if (!running) return;
    std::shared_ptr<Connection> connection;
    {
      std::lock_guard lock(mutex);
      if (connections.size() >= options.maxConnections) {
        spdlog::warn("rpc server: connection refused: {} connections open", connections.size());
        std::error_code ignored;
        socket.close(ignored);
      } else {
        const ConnectionId id = dispatcher->openConnection();
        connection = std::make_shared<Connection>(shared_from_this(), std::move(socket), id);
        connections[id] = connection;
      }
    }
    if (connection) connection->start();
    accept();
  });
}

Server::Server(std::shared_ptr<Dispatcher> dispatcher, ServerOptions options)
    : impl_(std::make_shared<Impl>()) {
  if (!dispatcher) throw std::invalid_argument("Server: dispatcher is null");
  if (options.ioThreads < 1 || options.workerThreads < 0) {
    throw std::invalid_argument("Server: ioThreads must be at least 1 and workerThreads not negative");
  }
  impl_->dispatcher = std::move(dispatcher);
  impl_->options = std::move(options);
}

Server::~Server() { stop(); }

void Server::start() {
  Impl& m = *impl_;
  if (m.running) return;
  if (m.started) throw std::logic_error("rpc server: a stopped server cannot be started again");
  m.started = true;
  const std::string where = m.options.address + ":" + std::to_string(m.options.port);
  try {
    const tcp::endpoint endpoint(asio::ip::make_address(m.options.address), m.options.port);
    m.acceptor.open(endpoint.protocol());
    m.acceptor.set_option(tcp::acceptor::reuse_address(true));
    m.acceptor.bind(endpoint);
    m.acceptor.listen();
    m.boundPort = m.acceptor.local_endpoint().port();
  } catch (const std::exception& e) {
    std::error_code ignored;
    m.acceptor.close(ignored);
    throw std::runtime_error("rpc server: cannot listen on " + where + ": " + e.what());
  }
  m.running = true;
  m.io.restart();
  m.work.emplace(m.io.get_executor());
  if (m.options.workerThreads > 0) {
    m.workers = std::make_unique<asio::thread_pool>(static_cast<std::size_t>(m.options.workerThreads));
  }
  m.accept();
  for (int i = 0; i < m.options.ioThreads; ++i) m.threads.emplace_back([&m] { m.io.run(); });
  spdlog::info("rpc server: listening on {}:{} ({} I/O threads, {} workers)", m.options.address,
               m.boundPort.load(), m.options.ioThreads, m.options.workerThreads);
}

void Server::stop() {
  Impl& m = *impl_;
  if (!m.running.exchange(false)) return;
  asio::post(m.io, [&m] {
    std::error_code ignored;
    m.acceptor.close(ignored);
  });
  std::vector<std::shared_ptr<Connection>> open;
  {
    std::lock_guard lock(m.mutex);
    for (auto& [id, weak] : m.connections) {
      if (auto c = weak.lock()) open.push_back(std::move(c));
    }
  }
  for (auto& c : open) c->postClose();
  open.clear();
  // Calls still running finish first; their answers then find the connection closed.
  if (m.workers) m.workers->join();
  m.work.reset();
  for (auto& t : m.threads) t.join();
  m.threads.clear();
  spdlog::info("rpc server: stopped");
}

std::uint16_t Server::port() const { return impl_->boundPort; }

std::size_t Server::connectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections.size();
}

}  // namespace dlv::rpc
