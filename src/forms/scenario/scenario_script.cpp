/*
 * Turns scenario text into a list of steps whose shape has been checked, throwing at the first
 * line that does not fit. Each line is split into words, or for a JSON server answer into three
 * words and the raw JSON, then checked by its verb, with expectations checked by their second
 * word. Lines without words, such as blank or comment lines, add no step but still count towards
 * the line numbers. Call patterns and literals have parsers of their own, and the checks already
 * run the call parser, so a malformed call is reported with its line.
 */
#include "forms/scenario/scenario_script.h"
#include "core/text_util.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <set>

#include <nlohmann/json.hpp>

namespace dlv::forms::scenario {
namespace {

// The carriage return is trimmed because parseScript cuts lines at the newline alone, so a file
// with CRLF endings leaves one at the end of every line.
std::string trimmed(std::string_view s) { return std::string(trimView(s, " \t\r")); }

// Splits one line into words; stops at a "#" outside a text.
std::vector<Word> splitWords(std::string_view line, int lineNo, std::size_t maxWords = SIZE_MAX) {
  // Quotes are removed and escapes resolved in the text of a word; maxWords ends the reading early
  // and leaves the rest of the line unexamined.
  std::vector<Word> words;
  std::size_t i = 0;
  while (i < line.size() && words.size() < maxWords) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // Tested only where a word would begin, so a "#" inside an unquoted word, as in a#b, belongs
    // to that word.
    if (i >= line.size() || line[i] == '#') break;
    Word w;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      // A quote may open in the middle of a word: origin="a b" becomes the single word origin=a b,
      // marked as quoted. An empty text "" still yields a word, since the flag and not the length
      // tells it apart.
      if (line[i] != '"') {
        w.text.push_back(line[i++]);
        continue;
      }
      w.quoted = true;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        const char c = line[i++];
        if (c == '"') {
          closed = true;
          break;
        }
        if (c != '\\') {
          w.text.push_back(c);
          continue;
        }
        if (i >= line.size()) throw ScenarioSyntaxError(lineNo, "a text ends in a lone backslash");
        const char e = line[i++];
        switch (e) {
          case '"':
            w.text.push_back('"');
            break;
          case '\\':
            w.text.push_back('\\');
            break;
          case 'n':
            w.text.push_back('\n');
            break;
          case 'r':
            w.text.push_back('\r');
            break;
          case 't':
            w.text.push_back('\t');
            break;
          default:
            throw ScenarioSyntaxError(lineNo, std::string("unknown escape \\") + e + " in a text");
        }
      }
      if (!closed) throw ScenarioSyntaxError(lineNo, "a text is not closed with \"");
    }
    // The offset just past the word in the raw line, closing quote included. restAfter and the
    // JSON branch of parseScript cut the source there, which the length of the unescaped text
    // could not give them.
    w.end = i;
    words.push_back(std::move(w));
  }
  return words;
}

// JSON text up to a "#" comment outside its strings.
std::string jsonWithoutComment(std::string_view text) {
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Steps over the escaped character too, so that an escaped quote does not end the string and
      // expose a later "#" as a comment.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '#') {
      return trimmed(text.substr(0, i));
    }
  }
  return trimmed(text);
}

// Digits only, at least one of them not zero: "12" and "007" pass, while "0", "+1" and the empty
// text do not.
bool isPositiveInteger(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
         s.find_first_not_of('0') != std::string_view::npos;
}

// The word checks that the verbs share. Indexes count the verb as word 0, and failures are thrown
// with the line and source of the step. It keeps a reference, so the step must outlive it.
class Checker {
 public:
  explicit Checker(const Step& step) : s_(step) {}

  [[noreturn]] void fail(const std::string& what) const {
    throw ScenarioSyntaxError(s_.line, "'" + trimmed(s_.source) + "': " + what);
  }
  // n includes the verb, hence the n - 1 in the message: count(3) on "key X" reports that 2 words
  // were expected after 'key'.
  void count(std::size_t n) const {
    if (s_.size() != n) fail("expected " + std::to_string(n - 1) + " word(s) after '" + s_.verb() + "'");
  }
  void atLeast(std::size_t n) const {
    if (s_.size() < n)
      fail("expected at least " + std::to_string(n - 1) + " word(s) after '" + s_.verb() + "'");
  }
  void quoted(std::size_t i) const {
    // The flag covers the whole word, so one that is quoted only in part passes as well.
    if (i >= s_.size() || !s_.words[i].quoted)
      fail("word " + std::to_string(i + 1) + " must be a quoted text");
  }
  // Reads the word without a bounds check of its own; callers establish the number of words first.
  void oneOf(std::size_t i, std::initializer_list<const char*> choices) const {
    for (const char* c : choices)
      if (s_.word(i) == c) return;
    std::string list;
    for (const char* c : choices) list += std::string(list.empty() ? "" : "|") + c;
    fail("expected " + list + ", found '" + s_.word(i) + "'");
  }
  void options(std::size_t from, std::initializer_list<const char*> keys) const {
    for (std::size_t i = from; i < s_.size(); ++i) {
      const std::string& w = s_.word(i);
      // The first "=" ends the key, so a value may contain more of them: name="a=b" has the key
      // name. A word that starts with "=" has no key and is refused.
      const auto eq = w.find('=');
      if (eq == std::string::npos || eq == 0) fail("expected key=value, found '" + w + "'");
      const std::string key = w.substr(0, eq);
      // An empty key list means that any key is accepted, as the caller step uses it.
      if (keys.size() && std::none_of(keys.begin(), keys.end(), [&](const char* k) { return key == k; }))
        fail("unknown option '" + key + "'");
    }
  }
  void json(std::size_t from) const {
    const std::string text = from < s_.size() ? s_.word(from) : std::string();
    if (text.empty()) fail("a JSON answer is missing");
    if (!nlohmann::json::accept(text)) fail("the answer is not valid JSON: " + text);
  }
  void callPattern(bool needArguments) const {
    try {
      // Takes the raw text after the second word, because splitting into words has already removed
      // the quotes and cut the arguments at spaces. parseCallPattern knows no line number, so its
      // invalid_argument is turned into a syntax error of this step.
      const CallPattern p = parseCallPattern(s_.restAfter(1));
      if (needArguments && !p.hasArguments) fail("expected M(arguments)");
    } catch (const std::invalid_argument& e) {
      fail(e.what());
    }
  }

 private:
  const Step& s_;
};

// In the returns below the comma operator runs left to right, so the word count is settled before
// a word is read by its index. Keep that order when adding a kind.
void checkExpect(const Step& s, const Checker& c) {
  c.atLeast(2);
  const std::string& what = s.word(1);
  static const std::set<std::string> oneControl = {"enabled", "disabled",  "visible", "hidden",
                                                   "checked", "unchecked", "focus"};
  if (oneControl.count(what)) return c.count(3);
  if (what == "text" || what == "caption" || what == "hint") return c.count(4), c.quoted(3);
  if (what == "items") {
    c.atLeast(3);
    // The list may be empty: with three words the loop does not run and the step is accepted.
    for (std::size_t i = 3; i < s.size(); ++i) c.quoted(i);
    return;
  }
  if (what == "windowstate") return c.count(4), c.oneOf(3, {"normal", "maximized", "minimized"});
  if (what == "tab" || what == "color" || what == "fontcolor") return c.count(4);
  if (what == "message" || what == "question" || what == "progress") return c.count(3), c.quoted(2);
  if (what == "no") return c.count(3), c.oneOf(2, {"message", "call"});
  if (what == "state") return c.count(4), c.oneOf(3, {"browse", "edit", "insert", "inactive"});
  if (what == "field") {
    c.count(4);
    if (s.word(2).find('.') == std::string::npos) c.fail("expected D.F, found '" + s.word(2) + "'");
    return;
  }
  if (what == "display") {
    c.count(4), c.quoted(3);
    if (s.word(2).find('.') == std::string::npos) c.fail("expected D.F, found '" + s.word(2) + "'");
    return;
  }
  if (what == "rows") {
    c.count(4);
    // Zero is allowed here, unlike for row numbers, which start at 1.
    if (s.word(3) != "0" && !isPositiveInteger(s.word(3))) c.fail("expected a row count");
    return;
  }
  if (what == "current") return c.count(5);
  // Only a minimum is set, since spaces between arguments make extra words: M("a", 2) counts as
  // two. Here the argument list is required, while 'called' also takes a bare method.
  if (what == "call") return c.atLeast(3), c.callPattern(true);
  if (what == "called") return c.atLeast(3), c.callPattern(false);
  if (what == "calls") return c.atLeast(3);
  if (what == "column") return c.count(4);
  if (what == "columns") return c.atLeast(4);
  if (what == "sent") return c.count(5);
  if (what == "report") return c.count(5);
  if (what == "draw") {
    c.atLeast(6);
    // The six words required above leave at least one option at index 5.
    if (!isPositiveInteger(s.word(3))) c.fail("expected a row number, found '" + s.word(3) + "'");
    c.options(5, {"text", "fontcolor", "color"});
    return;
  }
  c.fail("unknown expectation '" + what + "'");
}

void checkStep(const Step& s) {
  const Checker c(s);
  const std::string& v = s.verb();
  if (v == "login")
    return c.atLeast(2),
           c.options(1, {"operator", "name", "branch", "fixed", "url", "port", "picture", "today", "locale"});
  if (v == "screen") {
    c.count(2);
    const std::string& size = s.word(1);
    // Splits at the first x: 1024x768 gives 1024 and 768, while 1024x768x2 fails because "768x2"
    // is not all digits.
    const auto x = size.find('x');
    if (x == std::string::npos || !isPositiveInteger(size.substr(0, x)) ||
        !isPositiveInteger(size.substr(x + 1)))
      c.fail("expected WIDTHxHEIGHT, found '" + size + "'");
    return;
  }
  if (v == "db") return c.count(2), c.quoted(1);
  if (v == "operator") {
    c.atLeast(5);
    if (s.word(2).rfind("name=", 0) != 0) c.fail("expected name=\"N\" after the operator code");
    c.oneOf(3, {"password"});
    c.quoted(4);
    // The tail is optional but must be complete: five words or seven, never six.
    if (s.size() > 5) c.count(7), c.oneOf(5, {"groups"});
    return;
  }
  if (v == "server") {
    if (s.size() == 2) return c.oneOf(1, {"real"});
    c.atLeast(4);
    c.oneOf(2, {"->", "=>", "!!"});
    if (s.word(2) == "!!") return c.count(4), c.quoted(3);
    return c.json(3);
  }
  if (v == "caller") return c.atLeast(2), c.options(1, {});
  if (v == "open") {
    if (s.size() == 1) return;
    c.count(2);
    return c.options(1, {"origin"});
  }
  if (v == "activate" || v == "deactivate" || v == "close" || v == "end") return c.count(1);
  if (v == "focus" || v == "clear" || v == "click" || v == "tab" || v == "button" || v == "dialog")
    return c.count(2);
  if (v == "type" || v == "choose") return c.count(3), c.quoted(2);
  if (v == "key" || v == "column") return c.count(3);
  if (v == "row") {
    c.count(3);
    if (!isPositiveInteger(s.word(2))) c.fail("expected a row number (1 = first), found '" + s.word(2) + "'");
    return;
  }
  if (v == "answer") {
    // Three words select the numbered form, such as "answer button 2"; any other length must be
    // the two-word form.
    if (s.size() == 3) {
      c.oneOf(1, {"button"});
      if (!isPositiveInteger(s.word(2))) c.fail("expected a button number");
      return;
    }
    return c.count(2), c.oneOf(1, {"yes", "no", "ok", "cancel"});
  }
  if (v == "pick") {
    c.count(2);
    if (s.word(1) != "none" && !isPositiveInteger(s.word(1))) c.fail("expected a row number or none");
    return;
  }
  if (v == "file") {
    c.count(2);
    if (!s.words[1].quoted && s.word(1) != "none") c.fail("expected a quoted path or none");
    return;
  }
  if (v == "authorize") return c.count(2), c.oneOf(1, {"yes", "no"});
  if (v == "skip") return c.count(2), c.oneOf(1, {"calls"});
  if (v == "expect") return checkExpect(s, c);
  c.fail("unknown step '" + v + "'");
}

}  // namespace

// Returns the source as written, quotes and escapes intact, or an empty text when there is no word
// i.
std::string Step::restAfter(std::size_t i) const {
  if (i >= words.size()) return {};
  std::string rest = source.substr(std::min(words[i].end, source.size()));
  return trimmed(rest);
}

std::optional<std::string> Step::option(std::string_view key, std::size_t first) const {
  for (std::size_t i = first; i < words.size(); ++i) {
    const std::string& w = words[i].text;
    // The "=" must follow the key directly, so port does not match ports=1. The first match wins,
    // and "name=" gives an empty text rather than no value.
    if (w.size() > key.size() && w.compare(0, key.size(), key) == 0 && w[key.size()] == '=')
      return w.substr(key.size() + 1);
  }
  return std::nullopt;
}

Script parseScript(std::string_view text, std::string file) {
  Script script;
  script.file = std::move(file);
  int lineNo = 0;
  int dialogDepth = 0;
  int dialogLine = 0;
  std::size_t pos = 0;
  // The equality lets an empty text, or the empty line after a final newline, pass through once;
  // the break at the bottom then ends the loop.
  while (pos <= text.size()) {
    const auto nl = text.find('\n', pos);
    const std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    ++lineNo;
    Step step;
    step.line = lineNo;
    step.source = std::string(line);
    // A JSON answer has escapes of its own: only the words before it are read as words.
    step.words = splitWords(line, lineNo, 3);
    const bool jsonAnswer = step.words.size() == 3 && step.words[0].text == "server" &&
                            (step.words[2].text == "->" || step.words[2].text == "=>");
    if (jsonAnswer) {
      Word w;
      w.text = jsonWithoutComment(line.substr(step.words[2].end));
      w.end = line.size();
      // An empty answer adds no word, so checkStep finds three words where it needs four and
      // reports the step.
      if (!w.text.empty()) step.words.push_back(w);
    } else {
      step.words = splitWords(line, lineNo);
    }
    if (!step.words.empty()) {
      checkStep(step);
      if (step.verb() == "dialog") {
        if (dialogDepth++ == 0) dialogLine = lineNo;
      } else if (step.verb() == "end") {
        if (dialogDepth == 0) throw ScenarioSyntaxError(lineNo, "'end' without 'dialog'");
        --dialogDepth;
      }
      script.steps.push_back(std::move(step));
    }
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  if (dialogDepth > 0) throw ScenarioSyntaxError(dialogLine, "'dialog' without 'end'");
  return script;
}

Literal literalOf(const Word& word) {
  Literal l;
  l.text = word.text;
  // Comes before the other tests so that "null" or "12" in quotes stays a text.
  if (word.quoted) return l;
  if (word.text == "null") {
    l.kind = Literal::Kind::Null;
    return l;
  }
  if (word.text == "packet") {
    l.kind = Literal::Kind::Packet;
    return l;
  }
  if (auto d = DateTime::parseIso(word.text)) {
    l.kind = Literal::Kind::Date;
    l.date = *d;
    return l;
  }
  double v = 0;
  const char* b = word.text.data();
  const char* e = b + word.text.size();
  auto res = std::from_chars(b, e, v);
  // The number must use up the whole word: 12.5 is a number, but 12abc and +5 fall through to
  // Word.
  if (!word.text.empty() && res.ec == std::errc() && res.ptr == e) {
    l.kind = Literal::Kind::Number;
    l.number = v;
    return l;
  }
  l.kind = Literal::Kind::Word;
  return l;
}

CallPattern parseCallPattern(std::string_view text) {
  CallPattern p;
  const std::string t = trimmed(text);
  const auto open = t.find('(');
  p.method = trimmed(t.substr(0, open));
  if (p.method.empty() || p.method.find_first_of(" \t\"") != std::string::npos)
    throw std::invalid_argument("expected a method name, found '" + t + "'");
  // hasArguments tells a bare M from M(), which has an empty argument list.
  if (open == std::string::npos) return p;
  p.hasArguments = true;
  if (t.back() != ')')
    throw std::invalid_argument("the argument list of " + p.method + " is not closed with ')'");
  // The check above guarantees a closing parenthesis after the opening one, so the length cannot
  // wrap below zero. For M("a,b", 2) it is 11 - 1 - 2 = 8, which leaves "a,b", 2.
  const std::string inner = t.substr(open + 1, t.size() - open - 2);
  // Arguments are separated by commas outside quoted texts.
  std::size_t i = 0;
  auto skip = [&] {
    while (i < inner.size() && (inner[i] == ' ' || inner[i] == '\t')) ++i;
  };
  skip();
  if (i == inner.size()) return p;
  while (true) {
    skip();
    std::string piece;
    std::size_t start = i;
    bool inText = false;
    while (i < inner.size() && (inText || inner[i] != ',')) {
      // Skips an escaped character inside a text, so that an escaped quote does not end it and a
      // comma after it does not split the argument.
      if (inner[i] == '\\' && inText && i + 1 < inner.size()) {
        i += 2;
        continue;
      }
      if (inner[i] == '"') inText = !inText;
      ++i;
    }
    if (inText) throw std::invalid_argument("a text in the arguments of " + p.method + " is not closed");
    piece = trimmed(std::string_view(inner).substr(start, i - start));
    if (piece.empty()) throw std::invalid_argument("an empty argument in the call of " + p.method);
    const auto words = splitWords(piece, 0);
    if (words.size() != 1)
      throw std::invalid_argument("argument '" + piece + "' of " + p.method + " is not one value");
    const Literal lit = literalOf(words.front());
    // A bare word is refused, so a text whose quotes were forgotten is reported instead of being
    // compared.
    if (lit.kind == Literal::Kind::Word)
      throw std::invalid_argument("argument '" + piece + "' of " + p.method +
                                  " is not a quoted text, a number, a date, null or packet");
    p.arguments.push_back(lit);
    // The end is tested before the comma is skipped, so in M(1,) the loop runs once more and
    // reports the empty argument.
    if (i >= inner.size()) break;
    ++i;  // the comma
  }
  return p;
}

}  // namespace dlv::forms::scenario
