// Exceptions of the wire protocol layer. Every one names what failed (the connection, the method,
// the frame) in its text; ServerError carries the server's own text unchanged, because screens
// parse it (server error texts).
#pragma once

#include <stdexcept>
#include <string>

namespace dlv::rpc {

// Base of every failure raised by this layer.
class RpcError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A frame that breaks the framing rules (too large, truncated).
class FrameError : public RpcError {
 public:
  using RpcError::RpcError;
};

// A message that is not a well-formed request or answer.
class ProtocolError : public RpcError {
 public:
  using RpcError::RpcError;
};

// The link to the server could not be opened, timed out or broke.
class ConnectionError : public RpcError {
 public:
  using RpcError::RpcError;
};

// The server answered a call with an error. what() is the server's text, unchanged.
class ServerError : public RpcError {
 public:
  ServerError(std::string text, std::string objectName, std::string method)
      : RpcError(std::move(text)), object_(std::move(objectName)), method_(std::move(method)) {}
  const std::string& objectName() const { return object_; }
  const std::string& method() const { return method_; }

 private:
  std::string object_;
  std::string method_;
};

// Thrown on the server side to refuse a call; its text becomes the error answer.
class CallError : public RpcError {
 public:
  using RpcError::RpcError;
};

}  // namespace dlv::rpc
