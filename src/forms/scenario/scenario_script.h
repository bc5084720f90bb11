// The scenario language, as text: a scenario file is read into steps, one per line, each kept
// with its line number, its words and the raw text after any word (for JSON answers). The
// reader checks each step's verb and the shape of its words, so a malformed file is refused
// before anything runs, with the line and what was expected.
//
// Words are separated by blanks; a text is written in double quotes with \" \\ \n \r \t
// escapes, also inside a word (name="Maria José" is one word, "name=Maria José"). "#" outside a
// text starts a comment.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/date_time.h"

namespace dlv::forms::scenario {

class ScenarioSyntaxError : public std::runtime_error {
 public:
  ScenarioSyntaxError(int line, const std::string& what)
      : std::runtime_error("line " + std::to_string(line) + ": " + what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct Word {
  std::string text;     // escapes resolved, quotes removed
  bool quoted = false;  // the word held a quoted text
  std::size_t end = 0;  // offset in the line just past the word
};

struct Step {
  int line = 0;
  std::string source;  // the line as written
  std::vector<Word> words;

  const std::string& verb() const { return words.front().text; }
  std::size_t size() const { return words.size(); }
  const std::string& word(std::size_t i) const { return words.at(i).text; }
  // The raw text after word i, blanks at both ends removed.
  std::string restAfter(std::size_t i) const;
  // The value of a key=value word among words from `first` on; nullopt when absent.
  std::optional<std::string> option(std::string_view key, std::size_t first = 1) const;
};

struct Script {
  std::string file;
  std::vector<Step> steps;
};

// Reads and checks a whole file's text. Throws ScenarioSyntaxError naming the line.
Script parseScript(std::string_view text, std::string file = {});

// A value written in a step: a quoted text, a bare number, a bare date or date-time, null, or the
// word "packet" (a change packet in a call expectation). Bare words that are none of these are
// kept as texts (Enter, yes, clInfoBk).
struct Literal {
  enum class Kind { Text, Number, Date, Null, Packet, Word } kind = Kind::Text;
  std::string text;
  double number = 0;
  DateTime date;
  bool operator==(const Literal&) const = default;
};
Literal literalOf(const Word& word);

// `M("0001", "AB", 1234, 12.5, 2026-12-18, null, packet)`: the method and its arguments.
// A method may name its server object: "Gam.rdmAutoriza.Autoriza".
struct CallPattern {
  std::string method;
  bool hasArguments = false;  // false for a bare method name
  std::vector<Literal> arguments;
};
// Throws std::invalid_argument describing what is malformed.
CallPattern parseCallPattern(std::string_view text);

}  // namespace dlv::forms::scenario
