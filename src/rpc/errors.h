// Exceptions of the wire protocol layer. Every one names what failed (the connection, the method,
// the frame) in its text; ServerError carries the server's own text unchanged, because screens
// parse it (server error texts).
#pragma once

#include <stdexcept>
#include <string>

#include "core/user_text.h"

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

// What a user is told when the link to the server fails: the server could not be reached, and
// the next action tries again (the connection opens a new link then).
inline constexpr const char* kServerUnreachableText =
    "N\xC3\xA3o foi poss\xC3\xADvel comunicar com o servidor. Verifique se ele est\xC3\xA1 no ar e tente "
    "de novo: a liga\xC3\xA7\xC3\xA3o \xC3\xA9 refeita na pr\xC3\xB3xima a\xC3\xA7\xC3\xA3o.";

// A message that is not a well-formed request or answer.
class ProtocolError : public RpcError, public UserFacingError {
 public:
  using RpcError::RpcError;
  std::string userText() const override { return kServerUnreachableText; }
};

// The link to the server could not be opened, timed out or broke.
class ConnectionError : public RpcError, public UserFacingError {
 public:
  using RpcError::RpcError;
  std::string userText() const override { return kServerUnreachableText; }
};

// The server answered a call with an error. what() is the server's text, unchanged.
class ServerError : public RpcError {
 public:
  ServerError(std::string text, std::string objectName, std::string method)
      : RpcError(text), object_(std::move(objectName)), method_(std::move(method)) {}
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
