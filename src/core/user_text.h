// Errors that carry two texts: what() names what failed for the log (the object, the address, the
// method), and userText() is what the user is shown, in the screens' language, without internal
// names. Any other exception shows its what().
#pragma once

#include <exception>
#include <string>

namespace dlv {

class UserFacingError {
 public:
  virtual ~UserFacingError() = default;
  virtual std::string userText() const = 0;
};

// The text to show the user for `e`.
inline std::string userText(const std::exception& e) {
  if (const auto* shown = dynamic_cast<const UserFacingError*>(&e)) return shown->userText();
  return e.what();
}

}  // namespace dlv
