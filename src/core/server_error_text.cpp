/*
 * Takes apart and builds server error texts in which a marker is followed by a fixed-length key,
 * and a '*' ends a fixed-width parameter. readServerErrorText parses such a text, looks its key up
 * in the catalogue and decides whether to show the filled-in message or pass the received text on.
 * makeServerErrorText is the counterpart and refuses whatever parseServerErrorText would not read
 * back the same. Both count in characters, not bytes, through CharIndex, so that accented letters
 * do not shift the fields.
 */
#include "core/server_error_text.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/house_routines.h"

namespace dlv {
namespace {

// Byte offsets of the characters of a UTF-8 text, with the text's size as a final entry, so
// that character ranges map to byte ranges. A byte that is not a continuation byte starts a
// character; malformed input therefore still splits into characters deterministically.
class CharIndex {
 public:
  // For "aéb", four bytes long, `starts_` becomes 0, 1, 3, 4 and count() is 3.
  explicit CharIndex(std::string_view text) : text_(text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts_.push_back(i);
    // This entry is there even for an empty text, so count() cannot wrap below zero and slice()
    // can always look up the end of its last character.
    starts_.push_back(text.size());
  }

  std::size_t count() const { return starts_.size() - 1; }

  // Index of the character that starts at byte `offset` (which must start one).
  std::size_t charAt(std::size_t offset) const {
    // The offsets ascend, so a binary search finds the index.
    return static_cast<std::size_t>(std::lower_bound(starts_.begin(), starts_.end(), offset) -
                                    starts_.begin());
  }

  // Characters [first, first + length), clipped to the text.
  std::string_view slice(std::size_t first, std::size_t length) const {
    first = std::min(first, count());
    // `length` is cut to what is left before it is added, so a huge length cannot overflow the
    // sum.
    const std::size_t last = std::min(count(), first + std::min(length, count() - first));
    return text_.substr(starts_[first], starts_[last] - starts_[first]);
  }

 private:
  // Not a copy: the text must outlive the index, and slices point into it.
  std::string_view text_;
  std::vector<std::size_t> starts_;
};

std::size_t paramWidth(ServerErrorForm form) {
  return form == ServerErrorForm::InvertedQuestion ? kInvertedQuestionParamWidth : kHashParamWidth;
}

std::string_view markerOf(ServerErrorForm form) {
  return form == ServerErrorForm::InvertedQuestion ? kInvertedQuestionMark : std::string_view("#");
}

bool holdsDatabaseError(std::string_view text) { return text.find("ORA") != std::string_view::npos; }

}  // namespace

// Never fails: a missing marker or '*' leads to a fallback position, and a short text to shorter
// parts. The inverted question mark decides the form wherever it stands, even when a '#' comes
// before it.
ServerErrorParts parseServerErrorText(std::string_view text) {
  const CharIndex chars(text);
  ServerErrorParts parts;
  parts.form = text.find(kInvertedQuestionMark) != std::string_view::npos ? ServerErrorForm::InvertedQuestion
                                                                          : ServerErrorForm::Hash;

  const std::size_t marker = text.find(markerOf(parts.form));
  // One character is skipped for the marker, however many bytes it takes. Without a marker the key
  // is read from the start of the text.
  const std::size_t keyStart = marker == std::string_view::npos ? 0 : chars.charAt(marker) + 1;
  parts.key = std::string(chars.slice(keyStart, kServerErrorKeyLength));

  const std::size_t width = paramWidth(parts.form);
  const std::size_t star = text.find('*');
  const std::size_t starChar = star == std::string_view::npos ? 0 : chars.charAt(star);
  const bool fieldFits = star != std::string_view::npos && starChar >= width;
  // The parameter is the `width` characters right before the first '*': with a width of 10 and the
  // star at character 25, characters 15 to 24. With no star, or one too near the start, the first
  // `width` characters are taken instead.
  parts.parameter = trimBlanks(fieldFits ? chars.slice(starChar - width, width) : chars.slice(0, width));
  return parts;
}

// Unlike formatMessage, puts the one parameter into every "%s": "Item %s: %s" with "7" gives "Item
// 7: 7". The search goes on behind the placeholder in the catalogue text, so a "%s" inside the
// parameter is not filled again.
std::string fillParameter(std::string_view catalogueText, std::string_view parameter) {
  std::string out;
  out.reserve(catalogueText.size() + parameter.size());
  std::size_t from = 0;
  for (std::size_t at = catalogueText.find("%s"); at != std::string_view::npos;
       at = catalogueText.find("%s", from)) {
    out.append(catalogueText.substr(from, at - from));
    out.append(parameter);
    from = at + 2;
  }
  out.append(catalogueText.substr(from));
  return out;
}

ServerErrorReading readServerErrorText(ServerErrorPlace place, std::string_view text,
                                       const CatalogueLookup& lookup) {
  // Checked first, so a missing lookup shows up even for texts that would be passed on without
  // using it.
  if (!lookup) throw std::invalid_argument("readServerErrorText: no catalogue lookup given");
  using Action = ServerErrorReading::Action;
  const bool databaseErrorsPassOn = place == ServerErrorPlace::PriceCalculation ||
                                    place == ServerErrorPlace::DeliverySave ||
                                    place == ServerErrorPlace::ClosingReport;
  // Comes before parsing, so at these three places a database error is passed on even if it holds
  // a key the catalogue knows. At other places it goes through the lookup like any other text.
  if (databaseErrorsPassOn && holdsDatabaseError(text)) return {Action::PassOn, std::string(text)};

  const ServerErrorParts parts = parseServerErrorText(text);
  const std::string catalogueText = lookup(parts.key);
  if (catalogueText.empty()) {
    // ClosingReport is not in this set: it passes database errors on, but shows a text with an
    // unknown key.
    const bool unknownHashKeyPassesOn =
        place == ServerErrorPlace::PriceCalculation || place == ServerErrorPlace::DeliverySave;
    if (unknownHashKeyPassesOn && parts.form == ServerErrorForm::Hash)
      return {Action::PassOn, std::string(text)};
    // An empty error box would tell the user nothing: the text is shown as received.
    return {Action::Show, std::string(text)};
  }
  return {Action::Show, fillParameter(catalogueText, parts.parameter)};
}

// Builds lead, marker, key, padded parameter and '*', in that order. Each check guards one
// assumption of parseServerErrorText; a breach throws std::invalid_argument and no text is made.
std::string makeServerErrorText(ServerErrorForm form, std::string_view key, std::string_view parameter,
                                std::string_view lead) {
  const std::string_view marker = markerOf(form);
  const std::string formName = form == ServerErrorForm::InvertedQuestion ? "'\xC2\xBF' form" : "'#' form";
  const auto refuse = [&](const std::string& why) {
    throw std::invalid_argument("makeServerErrorText (" + formName + "): " + why);
  };
  const auto holds = [](std::string_view s, std::string_view what) {
    return s.find(what) != std::string_view::npos;
  };

  // The parser takes a fixed number of characters after the marker, so a shorter key would swallow
  // part of the parameter field and a longer one would be cut.
  const std::size_t keyLength = CharIndex(key).count();
  if (keyLength != kServerErrorKeyLength)
    refuse("key '" + std::string(key) + "' has " + std::to_string(keyLength) + " characters, not " +
           std::to_string(kServerErrorKeyLength));
  // Outer blanks could not be told from the padding when read back, so they are dropped before the
  // width is checked.
  const std::string param = trimBlanks(parameter);
  const std::size_t width = paramWidth(form);
  const std::size_t paramLength = CharIndex(param).count();
  if (paramLength > width)
    refuse("parameter '" + param + "' has " + std::to_string(paramLength) + " characters, wider than its " +
           std::to_string(width) + "-character field");
  if (holds(lead, "*") || holds(key, "*") || holds(param, "*"))
    refuse("'*' in the lead, key or parameter would end the parameter field early");
  // The parser stops at the first marker, so only one in the lead, ahead of the real one, would
  // mislead it.
  if (holds(lead, marker)) refuse("the lead text holds the marker '" + std::string(marker) + "'");
  // The form is chosen by a search of the whole text, so here all three pieces matter. The other
  // form needs no such check, since '#' is not looked for once an inverted question mark is
  // present.
  if (form == ServerErrorForm::Hash &&
      (holds(lead, kInvertedQuestionMark) || holds(key, kInvertedQuestionMark) ||
       holds(param, kInvertedQuestionMark)))
    refuse("a '\xC2\xBF' in the text would make it read in the '\xC2\xBF' form");

  std::string out;
  out.reserve(lead.size() + marker.size() + key.size() + width + param.size() + 1);
  // The parameter is right-aligned against the '*': "12" in a field of 10 gets eight blanks before
  // it. The width check above keeps the subtraction from wrapping.
  out.append(lead).append(marker).append(key).append(width - paramLength, ' ').append(param).append("*");
  return out;
}

}  // namespace dlv
