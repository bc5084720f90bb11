/*
 * Fills %s placeholders in texts and looks texts up by upper-cased key. Both ways of building a
 * catalogue go through add(), which keeps entries_ in the order given and maps each folded key in
 * index_ to a position there. The two containers must therefore grow together, and lookups must
 * fold the key as add() does.
 */
#include "core/message_catalogue.h"

#include <stdexcept>

#include "core/text_util.h"

namespace dlv {

// Placeholders take the arguments in order; surplus arguments are ignored, and a placeholder left
// without one stays as written: "%s of %s" with only "3" gives "3 of %s".
std::string formatMessage(std::string_view text, std::span<const std::string_view> args) {
  std::string out;
  out.reserve(text.size());
  std::size_t next = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t hit = text.find("%s", pos);
    if (hit == std::string_view::npos) break;
    out.append(text, pos, hit - pos);
    if (next < args.size()) {
      out.append(args[next++]);
    } else {
      out.append("%s");
    }
    // The search goes on in the template, so a %s inside an argument is not expanded.
    pos = hit + 2;
  }
  if (pos < text.size()) out.append(text, pos);
  return out;
}

std::string formatMessage(std::string_view text, std::initializer_list<std::string_view> args) {
  return formatMessage(text, std::span<const std::string_view>(args.begin(), args.size()));
}

MessageCatalogue::MessageCatalogue(std::vector<CatalogueEntry> entries) {
  entries_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i)
    add(std::move(entries[i]), "MessageCatalogue: entry " + std::to_string(i + 1));
}

MessageCatalogue MessageCatalogue::fromLines(std::span<const std::string_view> lines) {
  MessageCatalogue catalogue;
  catalogue.entries_.reserve(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string where =
        "MessageCatalogue::fromLines: line " + std::to_string(i + 1) + " \"" + std::string(line) + "\"";
    // Only the first bar splits: "K|a|b" gives key "K" and text "a|b".
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos)
      throw std::invalid_argument(where + " has no '|' between key and text");
    catalogue.add(CatalogueEntry{std::string(line.substr(0, bar)), std::string(line.substr(bar + 1))}, where);
  }
  return catalogue;
}

MessageCatalogue MessageCatalogue::fromLines(std::initializer_list<std::string_view> lines) {
  return fromLines(std::span<const std::string_view>(lines.begin(), lines.size()));
}

void MessageCatalogue::add(CatalogueEntry entry, std::string_view where) {
  if (entry.key.empty()) throw std::invalid_argument(std::string(where) + ": empty key");
  std::string folded = upperCase(entry.key);
  // The size before push_back is the position this entry will take; on a duplicate, emplace keeps
  // the earlier position, which the error message names.
  const auto [it, inserted] = index_.emplace(std::move(folded), entries_.size());
  if (!inserted) {
    throw std::invalid_argument(std::string(where) + ": key \"" + entry.key + "\" repeats the key of entry " +
                                std::to_string(it->second + 1) + " \"" + entries_[it->second].key + "\"");
  }
  entries_.push_back(std::move(entry));
}

std::vector<std::string> MessageCatalogue::keys() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.key);
  return out;
}

bool MessageCatalogue::contains(std::string_view key) const { return index_.contains(upperCase(key)); }

const std::string& MessageCatalogue::Msg(std::string_view key) const {
  // Static, so the reference returned for an unknown key stays valid; contains() tells that case
  // from an empty text.
  static const std::string kNone;
  const auto it = index_.find(upperCase(key));
  return it == index_.end() ? kNone : entries_[it->second].text;
}

}  // namespace dlv
