/*
 * Rewrites :NAME parameters into numbered placeholders with a single left-to-right scan, then
 * pairs the placeholders with values. The scanner copies literals, quoted identifiers, comments
 * and dollar quotes unchanged, so a colon inside them is never taken for a parameter. The order of
 * names it collects is the binding order, which parameterValues follows and withoutParameterValues
 * uses to put names back in place of values in error messages.
 */
#include "db/sql_text.h"

#include <algorithm>
#include <cctype>

#include "core/text_util.h"

namespace dlv::db::detail {
namespace {

// The cast matters in all three helpers: the <cctype> functions are undefined for negative char
// values, which UTF-8 bytes can be.
bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Used for one run() only, since run() moves the output away. Every branch must advance pos_ or
// the loop would not end.
class Scanner {
 public:
  Scanner(std::string_view sql, PlaceholderStyle style) : sql_(sql), style_(style) {}

  RewrittenSql run() {
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      const char next = pos_ + 1 < sql_.size() ? sql_[pos_ + 1] : '\0';
      if (c == '\'') {
        // Backslashes escape only in E'...' literals. The E must stand alone: in LIKE'x' it
        // follows a K, so it is the end of a word and not a prefix.
        const bool backslashEscapes = pos_ > 0 && (sql_[pos_ - 1] == 'E' || sql_[pos_ - 1] == 'e') &&
                                      (pos_ < 2 || !isIdentChar(sql_[pos_ - 2]));
        copyQuoted('\'', backslashEscapes, "string literal");
      } else if (c == '"') {
        copyQuoted('"', false, "quoted identifier");
      } else if (c == '-' && next == '-') {
        copyLineComment();
      } else if (c == '/' && next == '*') {
        copyBlockComment();
      } else if (c == '$' && (pos_ == 0 || !isIdentChar(sql_[pos_ - 1])) && tryDollarQuote()) {
        // copied by tryDollarQuote
      } else if (c == ':' && next == ':') {
        // Both colons of a cast are consumed together; otherwise the second one in x::text would
        // start a parameter named TEXT.
        out_.text.append("::");
        pos_ += 2;
      } else if (c == ':' && isIdentStart(next)) {
        placeholder();
      } else if (c == ';') {
        endOfStatement();
      } else {
        out_.text.push_back(c);
        ++pos_;
      }
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail(const std::string& what) const { throw DbError(what, sql_); }

  void copyQuoted(char quote, bool backslashEscapes, const char* what) {
    const std::size_t start = pos_;
    ++pos_;
    while (pos_ < sql_.size()) {
      const char c = sql_[pos_];
      if (backslashEscapes && c == '\\') {
        // May step past the end when the backslash is the last character; the loop then stops and
        // the literal is reported as unterminated.
        pos_ += 2;
        continue;
      }
      if (c == quote) {
        // A doubled quote stands for one quote inside the text, so 'it''s' is a single literal.
        if (pos_ + 1 < sql_.size() && sql_[pos_ + 1] == quote) {
          pos_ += 2;
          continue;
        }
        ++pos_;
        out_.text.append(sql_.substr(start, pos_ - start));
        return;
      }
      ++pos_;
    }
    fail(std::string("unterminated ") + what);
  }

  void copyLineComment() {
    const std::size_t end = sql_.find('\n', pos_);
    // The newline is left for run() to copy, so the comment also ends in the output.
    const std::size_t stop = end == std::string_view::npos ? sql_.size() : end;
    out_.text.append(sql_.substr(pos_, stop - pos_));
    pos_ = stop;
  }

  void copyBlockComment() {
    const std::size_t start = pos_;
    int depth = 0;
    while (pos_ < sql_.size()) {
      if (sql_.compare(pos_, 2, "/*") == 0) {
        ++depth;
        pos_ += 2;
      } else if (sql_.compare(pos_, 2, "*/") == 0) {
        pos_ += 2;
        if (--depth == 0) {
          out_.text.append(sql_.substr(start, pos_ - start));
          return;
        }
      } else {
        ++pos_;
      }
    }
    fail("unterminated comment");
  }

  // $tag$ ... $tag$ (PostgreSQL). Returns false when the '$' does not open such a quote.
  bool tryDollarQuote() {
    std::size_t p = pos_ + 1;
    // A tag may not start with a digit, so $1 is not taken for a quote; pos_ is untouched on a
    // false return and run() copies the '$' as it is.
    while (p < sql_.size() && isIdentChar(sql_[p]) &&
           !(p == pos_ + 1 && std::isdigit(static_cast<unsigned char>(sql_[p])))) {
      ++p;
    }
    if (p >= sql_.size() || sql_[p] != '$') return false;
    // The tag includes both dollar signs, so a body opened by $fn$ may contain $$ without ending.
    const std::string_view tag = sql_.substr(pos_, p - pos_ + 1);
    const std::size_t close = sql_.find(tag, p + 1);
    if (close == std::string_view::npos) fail("unterminated dollar-quoted string");
    const std::size_t end = close + tag.size();
    out_.text.append(sql_.substr(pos_, end - pos_));
    pos_ = end;
    return true;
  }

  void placeholder() {
    std::size_t p = pos_ + 1;
    while (p < sql_.size() && isIdentChar(sql_[p])) ++p;
    std::string name = upperCase(sql_.substr(pos_ + 1, p - pos_ - 1));
    auto it = std::find(out_.names.begin(), out_.names.end(), name);
    // Taken before push_back, which can invalidate `it`. For a new name `it` is the end, giving
    // size + 1: ":a + :b + :A" becomes "$1 + $2 + $1" with names A, B.
    std::size_t number = static_cast<std::size_t>(it - out_.names.begin()) + 1;
    if (it == out_.names.end()) out_.names.push_back(std::move(name));
    out_.text.push_back(style_ == PlaceholderStyle::QuestionNumber ? '?' : '$');
    out_.text.append(std::to_string(number));
    pos_ = p;
  }

  // Only blanks and comments may follow the ';' that ends the statement.
  void endOfStatement() {
    std::size_t p = pos_ + 1;
    while (p < sql_.size()) {
      if (isBlank(sql_[p]) || sql_[p] == ';') {
        ++p;
      } else if (sql_.compare(p, 2, "--") == 0) {
        const std::size_t end = sql_.find('\n', p);
        p = end == std::string_view::npos ? sql_.size() : end;
      } else if (sql_.compare(p, 2, "/*") == 0) {
        const std::size_t end = sql_.find("*/", p + 2);
        if (end == std::string_view::npos) fail("unterminated comment");
        p = end + 2;
      } else {
        fail("only one statement may be run per call; text follows the ';'");
      }
    }
    // Moving to the end also stops the loop in run(): "SELECT 1; -- done" comes out as "SELECT 1".
    pos_ = sql_.size();  // the trailing ';' and what follows are dropped
  }

  // A view, so the caller's text must outlive the scanner.
  std::string_view sql_;
  PlaceholderStyle style_;
  std::size_t pos_ = 0;
  RewrittenSql out_;
};

}  // namespace

RewrittenSql rewriteNamedParameters(std::string_view sql, PlaceholderStyle style) {
  return Scanner(sql, style).run();
}

std::vector<const Variant*> parameterValues(const RewrittenSql& rewritten, const Params& params,
                                            std::string_view sql) {
  std::vector<const Variant*> values;
  values.reserve(rewritten.names.size());
  for (const std::string& name : rewritten.names) {
    const Variant* value = params.find(name);
    // A missing parameter is an error, while one set to null is found and passed on. The result
    // holds pointers rather than copies, so `params` must outlive it.
    if (value == nullptr) throw DbError("parameter :" + name + " has no value", sql);
    values.push_back(value);
  }
  return values;
}

std::string withoutParameterValues(std::string message, const RewrittenSql& rewritten,
                                   const std::vector<const Variant*>& values) {
  constexpr std::size_t kShortest = 4;  // shorter values would blank out ordinary words
  // `values` may be shorter than the names, for instance empty when preparing fails before the
  // values are collected.
  for (std::size_t i = 0; i < values.size() && i < rewritten.names.size(); ++i) {
    if (values[i]->kind() != VariantKind::Text) continue;
    const std::string& value = values[i]->textRef();
    if (value.size() < kShortest) continue;
    const std::string replacement = ":" + rewritten.names[i];
    for (std::size_t at = message.find(value); at != std::string::npos;
         at = message.find(value, at + replacement.size())) {
      message.replace(at, value.size(), replacement);
    }
  }
  return message;
}

}  // namespace dlv::db::detail
