// The filter texts of the data set: comparisons of a field with a quoted text or a number
// (=, <>, <, <=, >, >=), joined by AND and OR (AND binds first), NOT, and parentheses.
// Texts compare exactly (letter case counts); numbers compare by value; a null field is
// an empty text or zero. Keywords ignore letter case.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "core/variant.h"

namespace dlv {

class FilterExpression {
 public:
  using FieldResolver = std::function<int(std::string_view name)>;  // throws for an unknown name
  using ValueGetter = std::function<const Variant&(int fieldIndex)>;

  // Throws std::invalid_argument naming the position of a malformed text.
  static FilterExpression parse(std::string_view text, const FieldResolver& resolve);
  bool matches(const ValueGetter& value) const;

  struct Node;

 private:
  std::shared_ptr<const Node> root_;
};

}  // namespace dlv
