#include "rpc/server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "rpc/dispatcher.h"
#include "rpc/errors.h"
#include "rpc/messages.h"

namespace dlv::rpc {

namespace {

using SteadyClock = std::chrono::steady_clock;

std::string systemError(int code) { return std::strerror(code); }

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The address of a connected socket's peer, without the port ("?" when unknown).
std::string peerHostOf(int fd) {
  std::string peer = [fd] {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return std::string("?");
    char host[INET6_ADDRSTRLEN] = "?";
    if (address.ss_family == AF_INET) {
      ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&address)->sin_addr, host, sizeof host);
    } else if (address.ss_family == AF_INET6) {
      ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr, host, sizeof host);
    }
    return std::string(host);
  }();
  return peer;
}

// The peer of a connected socket as "address:port".
std::string peerOf(int fd) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "?";
  char host[INET6_ADDRSTRLEN] = "?";
  int port = 0;
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    port = ntohs(v6->sin6_port);
  }
  return std::string(host) + ":" + std::to_string(port);
}

int millisecondsUntil(SteadyClock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<std::int64_t>(left, 0, INT_MAX));
}

class Connection;

}  // namespace

struct Server::Impl {
  std::shared_ptr<Dispatcher> dispatcher;
  ServerOptions options;
  UniqueFd listener;
  // Written once by stop(); every thread waiting for bytes also waits on its read end.
  UniqueFd stopRead, stopWrite;
  std::atomic<bool> stopping{false};
  std::size_t spinSlots = 1;
  std::atomic<std::size_t> spinning{0};  // threads looking for a next request
  std::atomic<std::uint16_t> boundPort{0};
  bool started = false;
  bool running = false;
  std::thread acceptor;
  mutable std::mutex mutex;
  std::map<ConnectionId, std::shared_ptr<Connection>> live;
  std::vector<std::shared_ptr<Connection>> finished;  // threads that ended, to be joined
  struct PeerCount {
    std::size_t open = 0;
    std::size_t waiting = 0;  // not yet logged in
  };
  std::map<std::string, PeerCount> peers;  // by address
  std::size_t waiting = 0;                 // connections not yet logged in

  void acceptLoop();
  void reapFinished();
  // Why a connection from `host` is not taken now; empty when it is.
  std::string refusal(const std::string& host) const;
  void loggedIn(const std::string& host);
  void retire(ConnectionId id, const std::string& host, bool loggedIn);
};

namespace {

enum class Wake { Ready, TimedOut, Stopping };

class Connection {
 public:
  Connection(Server::Impl& server, UniqueFd socket, ConnectionId id, std::string host)
      : server_(server),
        socket_(std::move(socket)),
        id_(id),
        peer_(peerOf(socket_.get())),
        host_(std::move(host)) {}

  void start() {
    thread_ = std::thread([this] {
      serve();
      close();
      server_.retire(id_, host_, loggedIn_);
    });
  }
  void join() {
    if (thread_.joinable()) thread_.join();
  }
  // From stop(): ends a wait for the peer, which may be in a send the peer takes nothing of.
  void interrupt() {
    std::lock_guard lock(fdMutex_);
    if (socket_.get() >= 0) ::shutdown(socket_.get(), SHUT_RDWR);
  }

 private:
  void serve() {
    const int fd = socket_.get();
    const int yes = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    spdlog::info("rpc server: connection {} from {}", id_, peer_);

    // Until a login succeeds only frames the size of a login are taken.
    FrameDecoder decoder(std::min(server_.options.maxLoginFrameBytes, server_.options.maxFrameBytes));
    std::vector<char> chunk(64 * 1024);
    const auto accepted = SteadyClock::now();
    // When the frame being received began (meaningful while frameBegun).
    SteadyClock::time_point frameStarted{};
    bool frameBegun = false;
    bool answered = false;  // the last bytes completed a request, which has been answered
    for (;;) {
      ssize_t n = 0;
      if (!(answered && receiveSoon(chunk, n))) {
        const auto& o = server_.options;
        SteadyClock::time_point deadline =
            frameBegun ? frameStarted + o.frameTimeout : SteadyClock::now() + o.idleTimeout;
        if (!loggedIn_) deadline = std::min(deadline, accepted + o.loginTimeout);
        const Wake wake = wait(deadline, true);
        if (wake == Wake::Stopping) return;
        if (wake == Wake::TimedOut) {
          spdlog::info("rpc server: connection {} timed out ({})", id_,
                       !loggedIn_   ? "no login"
                       : frameBegun ? "frame incomplete"
                                    : "idle");
          return;
        }
        n = ::recv(fd, chunk.data(), chunk.size(), 0);
      }
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        spdlog::info("rpc server: connection {}: receiving failed: {}", id_, systemError(errno));
        return;
      }
      if (n == 0) {
        if (decoder.pendingBytes() > 0) {
          // The peer closed its side in the middle of a frame: say so, then close.
          std::string text = "truncated frame: the connection was closed after ";
          if (const auto length = decoder.announcedLength()) {
            text += std::to_string(decoder.pendingBytes() - kFrameHeaderBytes) + " of the " +
                    std::to_string(*length) + " bytes the frame announced";
          } else {
            text += std::to_string(decoder.pendingBytes()) + " of the " + std::to_string(kFrameHeaderBytes) +
                    " header bytes";
          }
          sendFrames({makeErrorText(std::nullopt, text)});
        }
        return;
      }
      decoder.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
      bool completedOne = false;
      if (!answerFrames(decoder, completedOne)) return;
      answered = completedOne;
      // A frame's time runs from its first bytes; one that began after a complete frame in the
      // same bytes began now.
      if (decoder.pendingBytes() == 0) {
        frameBegun = false;
      } else if (!frameBegun || completedOne) {
        frameBegun = true;
        frameStarted = SteadyClock::now();
      }
    }
  }

  // Looks for the next request for the time the options give, where a slot for looking is free.
  // True when recv() ended it, with its result in `n` (and errno set when negative); false when
  // nothing came, and the caller waits as usual.
  bool receiveSoon(std::vector<char>& chunk, ssize_t& n) {
    const auto budget = server_.options.answerSpin;
    if (budget.count() <= 0) return false;
    if (server_.spinning.fetch_add(1) >= server_.spinSlots) {
      server_.spinning.fetch_sub(1);
      return false;
    }
    const auto until = SteadyClock::now() + budget;
    bool received = false;
    do {
      n = ::recv(socket_.get(), chunk.data(), chunk.size(), MSG_DONTWAIT);
      received = n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
    } while (!received && !server_.stopping && SteadyClock::now() < until);
    const int error = errno;
    server_.spinning.fetch_sub(1);
    errno = error;
    return received;
  }

  // Answers the frames received so far, a batch at a time so that a flood of small requests never
  // piles up more than a batch of answers. False when the connection is to be closed.
  bool answerFrames(FrameDecoder& decoder, bool& completedOne) {
    constexpr std::size_t kBatch = 16;
    for (;;) {
      std::vector<std::string> frames;
      std::string refusal;  // not yet framed
      bool refused = false;
      while (frames.size() < kBatch) {
        std::optional<std::string> frame;
        try {
          frame = decoder.next();
        } catch (const FrameError& e) {
          spdlog::warn("rpc server: connection {}: {}", id_, e.what());
          refusal = makeErrorText(std::nullopt, std::string("frame refused: ") + e.what());
          refused = true;
          break;
        }
        if (!frame) break;
        frames.push_back(std::move(*frame));
      }
      if (frames.empty() && !refused) return true;
      completedOne = completedOne || !frames.empty();
      std::vector<std::string> answers;
      answers.reserve(frames.size() + 1);
      std::chrono::milliseconds delay{0};
      for (const auto& frame : frames) {
        auto [text, wait] = answer(frame);
        answers.push_back(std::move(text));
        delay += wait;
      }
      if (refused) answers.push_back(std::move(refusal));
      // A refused login's answer waits out its delay; only this connection waits with it.
      if (delay.count() > 0 && wait(SteadyClock::now() + delay, false) == Wake::Stopping) return false;
      // Calls that ended after stop() was asked for find the connection closed.
      if (server_.stopping) return false;
      // Counted as logged in before the client hears so, which may then open its next connection.
      if (!loggedIn_ && server_.dispatcher->sessions().hasSessionOn(id_)) {
        loggedIn_ = true;
        decoder.setMaxBytes(server_.options.maxFrameBytes);
        server_.loggedIn(host_);
      }
      if (!sendFrames(answers)) return false;
      if (refused) return false;
    }
  }

  // The answer to one frame, not yet framed, and how long to wait before sending it.
  std::pair<std::string, std::chrono::milliseconds> answer(const std::string& frame) {
    if (frame.empty()) {
      return {makeErrorText(std::nullopt, "empty frame: a frame must hold one JSON message"),
              std::chrono::milliseconds(0)};
    }
    Dispatcher::Outcome outcome = server_.dispatcher->handle(frame, id_);
    if (outcome.answer.size() <= server_.options.maxFrameBytes)
      return {std::move(outcome.answer), outcome.delay};
    std::optional<std::int64_t> id;
    try {
      id = messageId(parseJsonText(frame, "request"));
    } catch (const std::exception&) {
      // The request was read once already; an id that cannot be read again stays unknown.
    }
    const std::string what = "frame of " + std::to_string(outcome.answer.size()) +
                             " bytes is over the limit of " + std::to_string(server_.options.maxFrameBytes) +
                             " bytes";
    spdlog::warn("rpc server: connection {}: answer too large: {}", id_, what);
    return {makeErrorText(id, "answer too large: " + what), outcome.delay};
  }

  // The answers, each behind its frame header, in one call where the socket takes them: the texts
  // go out from where they are rather than copied into one frame string first.
  bool sendFrames(const std::vector<std::string>& answers) {
    std::vector<std::array<unsigned char, kFrameHeaderBytes>> headers;
    headers.reserve(answers.size());
    std::vector<iovec> pieces;
    pieces.reserve(2 * answers.size());
    for (const std::string& text : answers) {
      headers.push_back(encodeFrameLength(static_cast<std::uint32_t>(text.size())));
      pieces.push_back({headers.back().data(), kFrameHeaderBytes});
      if (!text.empty()) pieces.push_back({const_cast<char*>(text.data()), text.size()});
    }
    // The whole batch must be taken within the frame time: a partial send that ends a time-out
    // starts no new one.
    const auto deadline = SteadyClock::now() + server_.options.frameTimeout;
    std::size_t first = 0;
    while (first < pieces.size()) {
      const auto remaining =
          std::chrono::ceil<std::chrono::microseconds>(deadline - SteadyClock::now()).count();
      if (remaining <= 0) {
        spdlog::info("rpc server: connection {} timed out (answer not taken)", id_);
        return false;
      }
      timeval sendLimit{static_cast<time_t>(remaining / 1000000),
                        static_cast<suseconds_t>(remaining % 1000000)};
      ::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);
      msghdr message{};
      message.msg_iov = pieces.data() + first;
      message.msg_iovlen = std::min<std::size_t>(pieces.size() - first, IOV_MAX);
      const ssize_t n = ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
          spdlog::info("rpc server: connection {} timed out (answer not taken)", id_);
        } else {
          spdlog::info("rpc server: connection {}: sending failed: {}", id_, systemError(errno));
        }
        return false;
      }
      // Past what went out: whole pieces, then into the one it stopped in.
      auto left = static_cast<std::size_t>(n);
      while (first < pieces.size() && left >= pieces[first].iov_len) left -= pieces[first++].iov_len;
      if (left > 0) {
        pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
        pieces[first].iov_len -= left;
      }
    }
    return true;
  }

  // Waits until `deadline` for bytes from the peer (when `forBytes`) or for stop().
  Wake wait(SteadyClock::time_point deadline, bool forBytes) {
    for (;;) {
      const int timeout = millisecondsUntil(deadline);
      if (timeout == 0) return Wake::TimedOut;
      // poll passes over a negative descriptor.
      pollfd fds[2] = {{forBytes ? socket_.get() : -1, POLLIN, 0}, {server_.stopRead.get(), POLLIN, 0}};
      const int ready = ::poll(fds, 2, timeout);
      if (ready < 0) {
        if (errno == EINTR) continue;
        spdlog::warn("rpc server: connection {}: waiting failed: {}", id_, systemError(errno));
        return Wake::Stopping;
      }
      if (fds[1].revents != 0) return Wake::Stopping;
      if (fds[0].revents != 0) return Wake::Ready;
    }
  }

  void close() {
    {
      std::lock_guard lock(fdMutex_);
      ::shutdown(socket_.get(), SHUT_RDWR);
      socket_.reset();
    }
    server_.dispatcher->closeConnection(id_);
    spdlog::info("rpc server: connection {} closed", id_);
  }

  Server::Impl& server_;
  std::mutex fdMutex_;  // the socket is closed by this connection's thread, shut down by stop()
  UniqueFd socket_;
  ConnectionId id_;
  std::string peer_;
  std::string host_;  // the peer's address, whose connections are counted together
  bool loggedIn_ = false;
  std::thread thread_;
};

}  // namespace

void Server::Impl::acceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener.get(), POLLIN, 0}, {stopRead.get(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || fds[1].revents != 0) return;
    reapFinished();
    UniqueFd socket(::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (socket.get() < 0) {
      const int error = errno;
      if (error == EINTR || error == EAGAIN || error == ECONNABORTED) continue;
      spdlog::warn("rpc server: accept failed: {}", systemError(error));
      // Out of descriptors, say: give the connections that end a moment to free some.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    const std::string host = peerHostOf(socket.get());
    std::lock_guard lock(mutex);
    if (const std::string why = refusal(host); !why.empty()) {
      spdlog::warn("rpc server: connection from {} refused: {}", host, why);
      // A word for the client, if its socket takes it at once; then closed as `socket` goes.
      const std::string text = makeErrorText(std::nullopt, "connection refused: " + why);
      const std::string frame = encodeFrame(text);
      (void)::send(socket.get(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      continue;
    }
    PeerCount& count = peers[host];
    ++count.open;
    ++count.waiting;
    ++waiting;
    const ConnectionId id = dispatcher->openConnection(host);
    auto connection = std::make_shared<Connection>(*this, std::move(socket), id, host);
    live[id] = connection;
    connection->start();
  }
}

void Server::Impl::reapFinished() {
  std::vector<std::shared_ptr<Connection>> ended;
  {
    std::lock_guard lock(mutex);
    ended.swap(finished);
  }
  for (auto& connection : ended) connection->join();
}

std::string Server::Impl::refusal(const std::string& host) const {
  const auto it = peers.find(host);
  const PeerCount count = it == peers.end() ? PeerCount{} : it->second;
  if (live.size() >= options.maxConnections)
    return std::to_string(live.size()) + " connections open, the most this server takes";
  if (count.open >= options.maxConnectionsPerPeer)
    return "this address holds " + std::to_string(count.open) + " connections, the most one address may";
  if (count.waiting >= options.maxWaitingPerPeer)
    return "this address holds " + std::to_string(count.waiting) + " connections not yet logged in";
  if (waiting >= options.maxWaitingLogins)
    return std::to_string(waiting) + " connections are waiting for their login";
  // The last slots are kept for logins from addresses that wait for none yet.
  if (live.size() + options.loginReserve >= options.maxConnections && count.waiting > 0)
    return "the server is nearly full; the last connections are kept for other addresses";
  return {};
}

void Server::Impl::loggedIn(const std::string& host) {
  std::lock_guard lock(mutex);
  auto it = peers.find(host);
  if (it != peers.end() && it->second.waiting > 0) --it->second.waiting;
  if (waiting > 0) --waiting;
}

void Server::Impl::retire(ConnectionId id, const std::string& host, bool loggedIn) {
  std::lock_guard lock(mutex);
  if (auto it = peers.find(host); it != peers.end()) {
    if (it->second.open > 0) --it->second.open;
    if (!loggedIn && it->second.waiting > 0) --it->second.waiting;
    if (it->second.open == 0) peers.erase(it);
  }
  if (!loggedIn && waiting > 0) --waiting;
  const auto it = live.find(id);
  if (it == live.end()) return;
  finished.push_back(std::move(it->second));
  live.erase(it);
}

Server::Server(std::shared_ptr<Dispatcher> dispatcher, ServerOptions options)
    : impl_(std::make_unique<Impl>()) {
  if (!dispatcher) throw std::invalid_argument("Server: dispatcher is null");
  if (options.maxConnections == 0) throw std::invalid_argument("Server: maxConnections must be at least 1");
  if (options.maxConnectionsPerPeer == 0 || options.maxWaitingPerPeer == 0 || options.maxWaitingLogins == 0)
    throw std::invalid_argument(
        "Server: the connection limits per address and for logins must be at least 1");
  if (options.maxLoginFrameBytes < 256)
    throw std::invalid_argument("Server: maxLoginFrameBytes below 256 bytes leaves no room for a login");
  impl_->dispatcher = std::move(dispatcher);
  impl_->options = std::move(options);
}

Server::~Server() { stop(); }

void Server::start() {
  Impl& m = *impl_;
  if (m.running) return;
  if (m.started) throw std::logic_error("rpc server: a stopped server cannot be started again");
  m.started = true;
  m.spinSlots = m.options.maxSpinning > 0 ? m.options.maxSpinning
                                          : std::max(1u, std::thread::hardware_concurrency() / 2);
  const std::string where = m.options.address + ":" + std::to_string(m.options.port);
  auto refuse = [&where](const std::string& why) {
    return std::runtime_error("rpc server: cannot listen on " + where + ": " + why);
  };
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(m.options.port);
  if (const int rc = ::getaddrinfo(m.options.address.c_str(), port.c_str(), &hints, &found); rc != 0) {
    throw refuse(std::string("not a numeric address (") + ::gai_strerror(rc) + ")");
  }
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, &::freeaddrinfo);
  UniqueFd listener(::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol));
  if (listener.get() < 0) throw refuse(systemError(errno));
  const int yes = 1;
  ::setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(listener.get(), found->ai_addr, found->ai_addrlen) != 0) throw refuse(systemError(errno));
  if (::listen(listener.get(), SOMAXCONN) != 0) throw refuse(systemError(errno));
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&bound), &length);
  m.boundPort = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6*>(&bound)->sin6_port
                                                  : reinterpret_cast<const sockaddr_in*>(&bound)->sin_port);
  int pipeEnds[2];
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) throw refuse(systemError(errno));
  m.stopRead = UniqueFd(pipeEnds[0]);
  m.stopWrite = UniqueFd(pipeEnds[1]);
  m.listener = std::move(listener);
  m.running = true;
  m.acceptor = std::thread([&m] { m.acceptLoop(); });
  spdlog::info("rpc server: listening on {}:{}", m.options.address, m.boundPort.load());
}

void Server::stop() {
  Impl& m = *impl_;
  if (!m.running) return;
  m.running = false;
  m.stopping = true;
  const char byte = 1;
  while (::write(m.stopWrite.get(), &byte, 1) < 0 && errno == EINTR) {
  }
  m.acceptor.join();
  m.listener.reset();
  // Connections waiting for bytes end at once; those running a call end when it has.
  std::vector<std::shared_ptr<Connection>> all;
  {
    std::lock_guard lock(m.mutex);
    for (auto& [id, connection] : m.live) all.push_back(connection);
    all.insert(all.end(), m.finished.begin(), m.finished.end());
    m.finished.clear();
  }
  for (auto& connection : all) connection->interrupt();
  for (auto& connection : all) connection->join();
  {
    std::lock_guard lock(m.mutex);
    m.finished.clear();
  }
  spdlog::info("rpc server: stopped");
}

std::uint16_t Server::port() const { return impl_->boundPort; }

std::size_t Server::connectionCount() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->live.size();
}

}  // namespace dlv::rpc
