// The silent abort: ends the running handler without a message. The one dispatcher of user
// actions swallows it; data set "before" events use it to cancel the pending operation.
#pragma once

#include <exception>

namespace dlv {

class Abort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void abortSilently() { throw Abort{}; }

}  // namespace dlv
