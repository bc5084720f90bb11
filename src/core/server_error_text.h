// The server error text: how the delivery application server names a catalogue message and its
// one parameter inside an error text, and how a screen turns such a text into what it shows.
//
// Two forms. A text that holds "¿" (U+00BF; our texts are UTF-8, so the bytes C2 BF) is read in
// the "¿" form, any other text in the "#" form. All positions and widths count characters, not
// bytes.
//   key:       the 10 characters right after the marker (the first "¿", or the first "#"); fewer
//              when the text ends sooner. A "#"-form text without "#" takes the first 10
//              characters of the text. The key is taken by position, never trimmed.
//   parameter: the 20 ("¿" form) or 5 ("#" form) characters right before the first "*" of the
//              text, blanks at both ends removed. When fewer characters than that stand before
//              the "*", or the text has no "*", the parameter is the first 20 (or 5) characters
//              of the text (or the whole text, if shorter), again trimmed.
// The server writes the parameter right-aligned in its field, so that the field never reaches back
// into the key (makeServerErrorText below). All functions are pure and thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace dlv {

enum class ServerErrorForm { InvertedQuestion, Hash };

inline constexpr std::string_view kInvertedQuestionMark = "\xC2\xBF";  // "¿" in UTF-8
inline constexpr std::size_t kServerErrorKeyLength = 10;
inline constexpr std::size_t kInvertedQuestionParamWidth = 20;
inline constexpr std::size_t kHashParamWidth = 5;

struct ServerErrorParts {
  ServerErrorForm form = ServerErrorForm::Hash;
  std::string key;
  std::string parameter;
};

ServerErrorParts parseServerErrorText(std::string_view text);

// Every "%s" of the catalogue text takes the parameter; nothing else of the text changes (a text
// without "%s" comes back unchanged, and a "%s" inside the parameter is not filled again).
std::string fillParameter(std::string_view catalogueText, std::string_view parameter);

// The places that read server error texts; each differs in what it passes on unchanged.
enum class ServerErrorPlace {
  PriceCalculation,  // failure of the price calculation of a service line
  DeliverySave,      // failure of saving a delivery
  ClosingReport,     // failure of reporting a closing or reopening to the integration
  Saving,            // "Erro_Mens" report in the answer of saving service lines
  Recalculation,     // "Erro_Mens" report in the answer of recalculating a delivery
};

// What the place does with a text: pass the failure on with its own text (a database error, or
// a key the catalogue does not hold where the place says so), or show `text` as an error
// message (the text as received for a key the catalogue does not hold).
struct ServerErrorReading {
  enum class Action { PassOn, Show };
  Action action = Action::PassOn;
  std::string text;

  bool operator==(const ServerErrorReading&) const = default;
};

// Catalogue text of a key (letter case ignored is the catalogue's business); "" for a key that
// the catalogue does not hold.
using CatalogueLookup = std::function<std::string(const std::string& key)>;

// The rule per place:
//   PriceCalculation, DeliverySave: a text holding "ORA" (a database error) is passed on; a key
//     the catalogue does not hold is passed on in the "#" form and shown as received in the "¿"
//     form.
//   ClosingReport: a text holding "ORA" is passed on; an unknown key is shown as received.
//   Saving, Recalculation: nothing is passed on; an unknown key is shown as received.
// Otherwise the message is the key's catalogue text with the parameter filled in.
// Throws std::invalid_argument when `lookup` is empty.
ServerErrorReading readServerErrorText(ServerErrorPlace place, std::string_view text,
                                       const CatalogueLookup& lookup);

// The server side: `lead` (free text, may be empty), the marker, the key, the parameter
// right-aligned in its field (after removing blanks at both ends, as the reader does), and "*".
// Throws std::invalid_argument, naming the offending argument, when the text could not be read
// back: a key not exactly 10 characters long, a parameter wider than its field, a "*" in any
// argument, the marker in `lead`, or a "¿" anywhere in a "#"-form text.
// Note that a text holding "ORA" is passed on unchanged by some places, whatever its key.
std::string makeServerErrorText(ServerErrorForm form, std::string_view key, std::string_view parameter,
                                std::string_view lead = {});

}  // namespace dlv
