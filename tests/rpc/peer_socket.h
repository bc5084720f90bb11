// A plain client socket to a loopback server from a chosen source address (127.0.0.1, 127.0.0.2,
// ...: every 127/8 address is this machine's), so that tests can play several peers. Blocking
// calls with a receive time-out; frames as the protocol frames them.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "rpc/framing.h"

namespace dlv::rpc::testing {

class PeerSocket {
 public:
  PeerSocket(std::uint16_t port, const char* source = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("PeerSocket: socket failed");
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0)
      throw std::runtime_error(std::string("PeerSocket: cannot bind ") + source);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0)
      throw std::runtime_error("PeerSocket: connect failed");
  }
  ~PeerSocket() {
    if (fd_ >= 0) ::close(fd_);
  }
  PeerSocket(const PeerSocket&) = delete;
  PeerSocket& operator=(const PeerSocket&) = delete;

  // False when the peer has closed or reset the connection.
  bool sendBytes(const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool sendFrame(const std::string& text) { return sendBytes(encodeFrame(text)); }

  // The next frame's text; nullopt when the server closed the connection or nothing came in time.
  std::optional<std::string> receiveFrame(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
    std::string header;
    if (!receiveExactly(header, kFrameHeaderBytes, timeout)) return std::nullopt;
    const auto length = decodeFrameLength(reinterpret_cast<const unsigned char*>(header.data()));
    std::string body;
    if (!receiveExactly(body, length, timeout)) return std::nullopt;
    return body;
  }

  // True when the server has closed the connection (waits up to `timeout` for it).
  bool closedByServer(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, left.count()))) <= 0) return false;
      char buffer[4096];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) return true;  // end of stream or reset
    }
  }

  int fd() const { return fd_; }

 private:
  bool receiveExactly(std::string& out, std::size_t n, std::chrono::milliseconds timeout) {
    out.resize(n);
    std::size_t got = 0;
    while (got < n) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
      const ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
      if (r <= 0) return false;
      got += static_cast<std::size_t>(r);
    }
    return true;
  }

  int fd_ = -1;
};

}  // namespace dlv::rpc::testing
