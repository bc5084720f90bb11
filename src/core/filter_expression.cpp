/*
 * Parses a filter text once into a tree of immutable nodes and then evaluates that tree for each
 * set of field values. The parser descends from parseOr through parseAnd and parseUnary to
 * parseComparison, one level per binding strength, and any malformed text ends in fail, which
 * throws with the position counted from 1. Field names are resolved to indexes while parsing, so
 * matches needs only a getter by index.
 */
#include "core/filter_expression.h"

#include <cctype>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text_util.h"

namespace dlv {

// And and Or use both children; Not keeps its operand in left and leaves right null. Compare is a
// leaf that uses op, field and literal.
struct FilterExpression::Node {
  enum class Kind { Compare, And, Or, Not } kind = Kind::Compare;
  std::string op;  // for Compare
  int field = -1;
  Variant literal;
  std::shared_ptr<const Node> left, right;
};

namespace {

using Node = FilterExpression::Node;

class Parser {
 public:
  Parser(std::string_view text, const FilterExpression::FieldResolver& resolve)
      : text_(text), resolve_(resolve) {}

  std::shared_ptr<const Node> parseAll() {
    auto node = parseOr();
    skipBlanks();
    // A complete expression followed by more text is an error, so "A = 1 B = 2" is refused instead
    // of being cut to its first half.
    if (pos_ < text_.size()) fail("unexpected '" + std::string(text_.substr(pos_, 10)) + "'");
    return node;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("filter '" + std::string(text_) + "' at " + std::to_string(pos_ + 1) + ": " +
                                what);
  }
  void skipBlanks() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  bool keyword(std::string_view word) {
    skipBlanks();
    if (pos_ + word.size() > text_.size()) return false;
    if (!equalsIgnoreCase(text_.substr(pos_, word.size()), word)) return false;
    const std::size_t after = pos_ + word.size();
    // A keyword must end at a word boundary; otherwise a field named "notes" would be read as NOT
    // followed by "es".
    if (after < text_.size() &&
        (std::isalnum(static_cast<unsigned char>(text_[after])) || text_[after] == '_'))
      return false;
    pos_ = after;
    return true;
  }
  bool symbol(char c) {
    skipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  std::shared_ptr<const Node> binary(Node::Kind kind, std::shared_ptr<const Node> l,
                                     std::shared_ptr<const Node> r) {
    auto n = std::make_shared<Node>();
    n->kind = kind;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
  }
  // Operands come from parseAnd, so AND binds first: "A=1 or B=2 and C=3" becomes Or(A, And(B,
  // C)). The loop groups repeated ORs from the left.
  std::shared_ptr<const Node> parseOr() {
    auto node = parseAnd();
    while (keyword("or")) node = binary(Node::Kind::Or, node, parseAnd());
    return node;
  }
  std::shared_ptr<const Node> parseAnd() {
    auto node = parseUnary();
    while (keyword("and")) node = binary(Node::Kind::And, node, parseUnary());
    return node;
  }
  // NOT takes just the next unary, so "not A=1 and B=2" means (not A=1) and B=2.
  std::shared_ptr<const Node> parseUnary() {
    if (keyword("not")) return binary(Node::Kind::Not, parseUnary(), nullptr);
    if (symbol('(')) {
      // Counts open parentheses only, so "(A=1) and (B=2)" is one level deep. The limit bounds the
      // recursion they cause; a 65th level is refused.
      if (++depth_ > 64) fail("nested too deeply");
      auto node = parseOr();
      --depth_;
      if (!symbol(')')) fail("')' expected");
      return node;
    }
    return parseComparison();
  }
  std::shared_ptr<const Node> parseComparison() {
    skipBlanks();
    const std::size_t start = pos_;
    // Brackets let a field carry the name of a keyword: "[not] = 1" compares a field called not.
    bool bracketed = pos_ < text_.size() && text_[pos_] == '[';
    if (bracketed) ++pos_;
    while (pos_ < text_.size() &&
           (std::isalnum(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '_'))
      ++pos_;
    std::string name(text_.substr(start + (bracketed ? 1 : 0), pos_ - start - (bracketed ? 1 : 0)));
    if (bracketed && !symbol(']')) fail("']' expected");
    if (name.empty()) fail("field name expected");
    auto n = std::make_shared<Node>();
    n->field = resolve_(name);
    skipBlanks();
    // Longer operators are tried first; if "<" came before "<=", the "=" would be left over and
    // read as the start of the value.
    for (const char* op : {"<>", "<=", ">=", "=", "<", ">"}) {
      const std::string_view o(op);
      if (text_.substr(pos_, o.size()) == o) {
        n->op = op;
        pos_ += o.size();
        break;
      }
    }
    if (n->op.empty()) fail("comparison operator expected after '" + name + "'");
    n->literal = parseLiteral();
    return n;
  }
  Variant parseLiteral() {
    skipBlanks();
    if (pos_ >= text_.size()) fail("value expected");
    if (text_[pos_] == '\'') {
      std::string out;
      ++pos_;
      while (true) {
        if (pos_ >= text_.size()) fail("unterminated text");
        if (text_[pos_] == '\'') {
          // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
          if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
            out.push_back('\'');
            pos_ += 2;
            continue;
          }
          ++pos_;
          return Variant(out);
        }
        out.push_back(text_[pos_++]);
      }
    }
    const std::size_t start = pos_;
    if (text_[pos_] == '-' || text_[pos_] == '+') ++pos_;
    while (pos_ < text_.size() &&
           (std::isdigit(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == '.'))
      ++pos_;
    const std::string number(text_.substr(start, pos_ - start));
    try {
      std::size_t used = 0;
      const double v = std::stod(number, &used);
      if (used != number.size()) fail("bad number '" + number + "'");
      return Variant(v);
    } catch (const std::logic_error&) {
      fail("value expected");
    }
  }

  std::string_view text_;
  const FilterExpression::FieldResolver& resolve_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

bool evaluate(const Node& n, const FilterExpression::ValueGetter& value) {
  switch (n.kind) {
    case Node::Kind::And:
      return evaluate(*n.left, value) && evaluate(*n.right, value);
    case Node::Kind::Or:
      return evaluate(*n.left, value) || evaluate(*n.right, value);
    case Node::Kind::Not:
      return !evaluate(*n.left, value);
    case Node::Kind::Compare:
      break;
  }
  const Variant& have = value(n.field);
  int cmp = 0;
  // The literal decides how to compare: a number compares by value, a quoted text by characters.
  // So a field whose text is 10 counts as less than '9' but not as less than 9.
  if (n.literal.isNumber()) {
    double h = 0;
    if (have.isNumber() || have.isNull()) {
      h = have.toFloat();
    } else {
      try {
        h = have.toFloat();
      } catch (const VariantError&) {
        // A value that cannot be read as a number is unequal to every number, and neither less nor
        // greater.
        return n.op == "<>";
      }
    }
    const double w = n.literal.toFloat();
    cmp = h < w ? -1 : (h > w ? 1 : 0);
  } else {
    const std::string h = have.toText();
    const std::string& w = n.literal.textRef();
    cmp = h.compare(w);
    cmp = cmp < 0 ? -1 : (cmp > 0 ? 1 : 0);
  }
  if (n.op == "=") return cmp == 0;
  if (n.op == "<>") return cmp != 0;
  if (n.op == "<") return cmp < 0;
  if (n.op == "<=") return cmp <= 0;
  if (n.op == ">") return cmp > 0;
  return cmp >= 0;
}

}  // namespace

FilterExpression FilterExpression::parse(std::string_view text, const FieldResolver& resolve) {
  FilterExpression e;
  e.root_ = Parser(text, resolve).parseAll();
  return e;
}

// An expression that was never parsed has no root and matches everything.
bool FilterExpression::matches(const ValueGetter& value) const { return !root_ || evaluate(*root_, value); }

}  // namespace dlv
