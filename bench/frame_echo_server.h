// A server that sends every frame straight back, on a thread of its own with blocking socket
// calls: the floor of a round trip on the wire protocol's framing over loopback.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <thread>

#include "rpc/asio_include.h"
#include "rpc/framing.h"

namespace dlv::bench {

class FrameEchoServer {
 public:
  FrameEchoServer() : acceptor_(io_, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    thread_ = std::thread([this] {
      try {
        asio::ip::tcp::socket socket(io_);
        acceptor_.accept(socket);
        socket.set_option(asio::ip::tcp::no_delay(true));
        std::string body;
        for (;;) {
          unsigned char header[rpc::kFrameHeaderBytes];
          asio::read(socket, asio::buffer(header));
          body.resize(rpc::decodeFrameLength(header));
          asio::read(socket, asio::buffer(body));
          asio::write(socket, std::array{asio::buffer(header), asio::buffer(body)});
        }
      } catch (const std::exception&) {
        // The client went away: the echo ends.
      }
    });
  }
  ~FrameEchoServer() { thread_.join(); }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

}  // namespace dlv::bench
