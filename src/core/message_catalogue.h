// A screen's message catalogue: an ordered list of key/text entries that the screens look up by
// key right before they show a text, build a caption or fill a grid cell.
//
// Keys compare without regard to letter case (ASCII and the Latin-1 letters, written as UTF-8),
// so "CONF_FECHAMENTO" finds the entry "Conf_fechamento". Any other character of a key is an
// ordinary character: "Qtde<=Zero" and "qt_dev=>0" need no escaping. Texts are kept byte for
// byte: embedded line breaks ("\r\n"), doubled blanks, accelerator ampersands and misspellings.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dlv {

struct CatalogueEntry {
  std::string key;
  std::string text;

  bool operator==(const CatalogueEntry&) const = default;
};

// Fills the "%s" placeholders of `text` from left to right with `args`. Only the two characters
// "%s" form a placeholder; any other "%" is copied as it stands. A "%s" for which no argument is
// left stays in the result as "%s", and arguments beyond the placeholders are ignored. An argument
// that itself holds "%s" is not filled again.
std::string formatMessage(std::string_view text, std::span<const std::string_view> args);
std::string formatMessage(std::string_view text, std::initializer_list<std::string_view> args);

class MessageCatalogue {
 public:
  MessageCatalogue() = default;

  // Throws std::invalid_argument, naming the entry's position and key, for an empty key or for a
  // key that an earlier entry already holds (letter case ignored).
  explicit MessageCatalogue(std::vector<CatalogueEntry> entries);

  // Each line is a key, a vertical bar and the text: "Cia_Vaz|Companhia deve ser informada.".
  // The first bar ends the key; everything after it is the text, line breaks included. Throws
  // std::invalid_argument, naming the line number (from 1) and the line, for a line without a bar,
  // an empty key or a repeated key.
  static MessageCatalogue fromLines(std::span<const std::string_view> lines);
  static MessageCatalogue fromLines(std::initializer_list<std::string_view> lines);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const std::vector<CatalogueEntry>& entries() const { return entries_; }
  std::vector<std::string> keys() const;  // in the catalogue's order, as written
  bool contains(std::string_view key) const;

  // The text of `key`, letter case of the key ignored; an empty text for a key the catalogue does
  // not hold (callers rely on that to recognise a missing entry). The reference stays valid for the
  // catalogue's lifetime.
  const std::string& Msg(std::string_view key) const;

  // Msg(key) with its "%s" placeholders filled from `args` (see formatMessage). An unknown key
  // gives an empty text.
  template <typename... Args>
  std::string format(std::string_view key, const Args&... args) const {
    const std::string_view views[] = {std::string_view(), std::string_view(args)...};
    return formatMessage(Msg(key), std::span<const std::string_view>(views).subspan(1));
  }

 private:
  void add(CatalogueEntry entry, std::string_view where);

  std::vector<CatalogueEntry> entries_;
  std::unordered_map<std::string, std::size_t> index_;  // upper-cased key -> position in entries_
};

}  // namespace dlv
