// Sets a flag for the life of a scope: a control marks that it is loading or writing its field,
// so that the data set's events it causes itself are not taken as outside changes.
#pragma once

namespace dlv::forms {

struct FlagGuard {
  bool& flag;
  explicit FlagGuard(bool& f) : flag(f) { flag = true; }
  ~FlagGuard() { flag = false; }
  FlagGuard(const FlagGuard&) = delete;
  FlagGuard& operator=(const FlagGuard&) = delete;
};

}  // namespace dlv::forms
