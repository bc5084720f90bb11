/*
 * Checks the round trip of a server error text: splitting it into form, key and parameter,
 * choosing what each screen place does with it, filling the catalogue text, and writing such a
 * text so that it reads back. The format is positional: a marker, ten characters of key, then a
 * blank-padded field that ends at the first star, 20 characters wide after the inverted mark and 5
 * in hash form. Most tests walk a table of cases and print the case name or its text on failure,
 * so one wrong case does not hide the rest. The reading tests pass in a catalogue lookup as a
 * function, which lets them use a fixed catalogue, record the keys asked for or count the calls.
 */
#include "core/server_error_text.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace dlv {
namespace {

using Action = ServerErrorReading::Action;
using Form = ServerErrorForm;
using Place = ServerErrorPlace;

// One character but two bytes in UTF-8, so every width in the cases below counts it as one.
const std::string kInv = "\xC2\xBF";  // "¿"

// Pads a parameter to its field: the count plus the parameter's length gives the width, as in 14 +
// 6 for "CAFE01" in a field of 20, or 3 + 2 for "AB" in a field of 5.
std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Changes only the letters a to z, so the bytes of accented UTF-8 characters pass through
// untouched and the result does not depend on the locale.
std::string asciiUpper(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

const std::string kHolbx =
    "N\xC3\xA3o h\xC3\xA1 almoxarifado e localiza\xC3\xA7\xC3\xA3o de holding box parametrizado para o "
    "servi\xC3\xA7o '%s'.";
const std::string kValta =
    "Gera\xC3\xA7\xC3\xA3o interrompida. Existe mais de uma tabela ativa no momento para a companhia '%s'.";
const std::string kPreco =
    "Gera\xC3\xA7\xC3\xA3o interrompida. O servi\xC3\xA7o '%s' possui dois pre\xC3\xA7os.";
// The one catalogue text without "%s": a parameter has nowhere to go, so the text must come out
// unchanged.
const std::string kLocPr =
    "N\xC3\xA3o h\xC3\xA1 almoxarifado e localiza\xC3\xA7\xC3\xA3o de pista parametrizado.";

// A small stand-in for the screen's catalogue: keys ignore letter case, a missing key gives "".
std::string fakeCatalogue(const std::string& key) {
  // The stored keys must be upper case, because the lookup raises the asked key before searching;
  // an entry with a lower-case letter would never be found.
  static const std::map<std::string, std::string> entries = {
      {"ESER_HOLBX", kHolbx}, {"EVOO_VALTA", kValta}, {"ESER_PRECO", kPreco}, {"ALM_LOC_PR", kLocPr}};
  const auto found = entries.find(asciiUpper(key));
  return found == entries.end() ? std::string() : found->second;
}

// Builds the expected text without calling fillParameter, so the expectations do not lean on the
// function under test. It replaces the first "%s" only, and the text must contain one; that is why
// kLocPr is compared directly instead.
std::string with(const std::string& text, const std::string& parameter) {
  const auto at = text.find("%s");
  return text.substr(0, at) + parameter + text.substr(at + 2);
}

// One text and the three parts it must split into. The parameter is expected without its padding
// blanks.
struct ParseCase {
  std::string name;
  std::string text;
  Form form;
  std::string key;
  std::string parameter;
};

// The parameter is found by counting back from the first star, not by looking for a separator. In
// "#EVoo_valta AB*" the five characters before the star are "ta AB", so the field overlaps the
// key. With no star, or too few characters before it, the field is taken from the start of the
// text instead: "#AB*CD" gives "#AB*C".
TEST(ServerErrorTextParse, KeyAndParameterByPositionAndWidth) {
  // Widths are in characters, and a stray continuation byte counts with the character before it:
  // in the malformed case "j\x80" is one character, so the field of five is "fghij\x80", six
  // bytes. That literal is split after \xFE because a hex escape takes in every hex digit that
  // follows, and "abcdef" would become part of it.
  const std::vector<ParseCase> cases = {
      {"inverted form, field of 20", kInv + "Eser_Preco" + blanks(14) + "CAFE01*", Form::InvertedQuestion,
       "Eser_Preco", "CAFE01"},
      {"inverted form after a lead text",
       "Falha na grava\xC3\xA7\xC3\xA3o " + kInv + "Eser_Holbx" + blanks(14) + "CAFE01*resto",
       Form::InvertedQuestion, "Eser_Holbx", "CAFE01"},
      {"inverted form, text between key and field ignored",
       kInv + "Eser_Preco" + "lixo" + blanks(14) + "CAFE01*", Form::InvertedQuestion, "Eser_Preco", "CAFE01"},
      {"hash form, field of 5", "#EVoo_valta" + blanks(3) + "AB*", Form::Hash, "EVoo_valta", "AB"},
      {"hash form, field reaches back into the key", "#EVoo_valta AB*", Form::Hash, "EVoo_valta", "ta AB"},
      {"hash form, empty field", "#Alm_Loc_Pr" + blanks(5) + "*", Form::Hash, "Alm_Loc_Pr", ""},
      {"hash form, code filling the field", "#Eser_PrecoCAF01*", Form::Hash, "Eser_Preco", "CAF01"},
      {"inverted mark wins over an earlier hash", "#xx" + kInv + "Eser_Preco" + blanks(18) + "AB*",
       Form::InvertedQuestion, "Eser_Preco", "AB"},
      {"hash form, no hash: key from the start", "EVoo_valta   AB*", Form::Hash, "EVoo_valta", "AB"},
      {"fewer than 5 before the star: first 5 of the text", "#AB*CD", Form::Hash, "AB*CD", "#AB*C"},
      {"fewer than 20 before the star: whole short text", kInv + "Eser_Preco CAFE*", Form::InvertedQuestion,
       "Eser_Preco", kInv + "Eser_Preco CAFE*"},
      {"fewer than 20 before the star: first 20 of a longer text", kInv + "Eser_Preco CAFE*" + "123456789",
       Form::InvertedQuestion, "Eser_Preco", kInv + "Eser_Preco CAFE*123"},
      {"hash form, no star: first 5 of the text", "#EVoo_valta   AB", Form::Hash, "EVoo_valta", "#EVoo"},
      {"inverted form, no star: first 20 of the text", kInv + "Eser_Preco" + blanks(14) + "CAFE01",
       Form::InvertedQuestion, "Eser_Preco", kInv + "Eser_Preco"},
      {"fewer than 10 after the marker: shorter key", "#Alm", Form::Hash, "Alm", "#Alm"},
      {"only the marker", kInv, Form::InvertedQuestion, "", kInv},
      {"empty text", "", Form::Hash, "", ""},
      {"first star counts", "#EVoo_valta   AB*  XY*", Form::Hash, "EVoo_valta", "AB"},
      {"characters, not bytes: accented key and parameter",
       kInv + "Gera\xC3\xA7\xC3\xA3o_ab" + blanks(18) + "\xC3\x87\xC3\x83*", Form::InvertedQuestion,
       "Gera\xC3\xA7\xC3\xA3o_ab", "\xC3\x87\xC3\x83"},
      {"characters, not bytes: accented parameter of 5", "#EVoo_valta S\xC3\xA3o*", Form::Hash, "EVoo_valta",
       "a S\xC3\xA3o"},
      {"malformed bytes still split deterministically",
       "#\xFF\xFE"
       "abcdefghij\x80*",
       Form::Hash,
       "\xFF\xFE"
       "abcdefgh",
       "fghij\x80"},
  };
  for (const auto& c : cases) {
    const ServerErrorParts parts = parseServerErrorText(c.text);
    EXPECT_EQ(parts.form, c.form) << c.name;
    EXPECT_EQ(parts.key, c.key) << c.name;
    EXPECT_EQ(parts.parameter, c.parameter) << c.name;
  }
}

TEST(ServerErrorTextFill, EachPlaceholderTakesTheParameterOnce) {
  EXPECT_EQ(fillParameter("a '%s' b", "X"), "a 'X' b");
  EXPECT_EQ(fillParameter("%s e %s", "AB"), "AB e AB");
  // A percent sign alone is no placeholder, so the text stays as it is and the parameter is
  // dropped.
  EXPECT_EQ(fillParameter("sem marca 100%", "AB"), "sem marca 100%");
  EXPECT_EQ(fillParameter("x %s y", "%s"), "x %s y");  // the parameter is not filled again
  EXPECT_EQ(fillParameter("%s", ""), "");
  EXPECT_EQ(fillParameter("", "AB"), "");
}

// A text as it arrives at one place, with the action and the text expected from it.
struct ReadCase {
  std::string name;
  Place place;
  std::string text;
  Action action;
  std::string shown;  // for PassOn: the original text is expected instead
};

// Two choices separate the places. A text with upper-case "ORA" is passed on by price calculation,
// delivery save and closing report, but read as usual by saving and recalculation. An unknown key
// in hash form is passed on by price calculation and delivery save, while the other three show the
// original text; in inverted form an unknown key is shown even by those two.
TEST(ServerErrorTextRead, EachPlaceFollowsItsRule) {
  const std::string holbx = "Erro " + kInv + "Eser_Holbx" + blanks(14) + "CAFE01*";
  const std::string valta = "#EVoo_valta" + blanks(3) + "AB*";
  // One blank instead of three, so the field of five takes in the last two letters of the key and
  // the parameter becomes "ta AB". The key itself is still found, since it is counted from the
  // marker.
  const std::string valtaShort = "#EVoo_valta AB*";
  const std::string unknownHash = "#Xxxx_Yyyyy" + blanks(3) + "AB*";
  const std::string unknownInv = kInv + "Xxxx_Yyyyy" + blanks(18) + "AB*";
  const std::string locPr = "#Alm_Loc_Pr" + blanks(5) + "*";
  const std::string oraInv = "ORA-20001: " + kInv + "Eser_Preco" + blanks(14) + "CAFE01*";
  const std::string oraHash = "ORA-00942: table or view does not exist #EVoo_valta   AB*";
  // The code fills all five characters, so nothing separates it from the key: ten characters of
  // key, then "CAF01".
  const std::string preco5 = "#Eser_PrecoCAF01*";

  // A plain failure text goes through the same path as a marked one: "Connection reset by peer"
  // has no marker, so it reads as hash form with the key "Connection", which the catalogue lacks.
  // Price calculation therefore passes it on and the closing report shows it.
  const std::vector<ReadCase> cases = {
      {"saving: inverted form", Place::Saving, holbx, Action::Show, with(kHolbx, "CAFE01")},
      {"saving: hash form", Place::Saving, valta, Action::Show, with(kValta, "AB")},
      {"saving: field reaching into the key", Place::Saving, valtaShort, Action::Show, with(kValta, "ta AB")},
      {"saving: unknown key, hash form", Place::Saving, unknownHash, Action::Show, unknownHash},
      {"saving: unknown key, inverted form", Place::Saving, unknownInv, Action::Show, unknownInv},
      {"saving: ORA is not passed on", Place::Saving, oraHash, Action::Show, with(kValta, "AB")},
      {"saving: key letter case ignored", Place::Saving, "#EVOO_VALTA   AB*", Action::Show,
       with(kValta, "AB")},
      {"recalculation: hash form", Place::Recalculation, valta, Action::Show, with(kValta, "AB")},
      {"recalculation: unknown key, hash form", Place::Recalculation, unknownHash, Action::Show, unknownHash},
      {"recalculation: ORA is not passed on", Place::Recalculation, oraInv, Action::Show,
       with(kPreco, "CAFE01")},
      {"price: text without placeholder", Place::PriceCalculation, locPr, Action::Show, kLocPr},
      {"price: unknown key, hash form", Place::PriceCalculation, "#Xxxx_Yyyyy" + blanks(5) + "*",
       Action::PassOn, ""},
      {"price: unknown key, inverted form", Place::PriceCalculation, unknownInv, Action::Show, unknownInv},
      {"price: ORA with inverted mark", Place::PriceCalculation, oraInv, Action::PassOn, ""},
      {"price: ORA in hash form", Place::PriceCalculation, oraHash, Action::PassOn, ""},
      {"price: no hash, no key", Place::PriceCalculation, "Connection reset by peer", Action::PassOn, ""},
      {"delivery save: five-character code", Place::DeliverySave, preco5, Action::Show,
       with(kPreco, "CAF01")},
      {"delivery save: inverted form", Place::DeliverySave, holbx, Action::Show, with(kHolbx, "CAFE01")},
      {"delivery save: unknown key, hash form", Place::DeliverySave, unknownHash, Action::PassOn, ""},
      {"delivery save: unknown key, inverted form", Place::DeliverySave, unknownInv, Action::Show,
       unknownInv},
      {"delivery save: ORA", Place::DeliverySave, oraHash, Action::PassOn, ""},
      {"closing: hash form", Place::ClosingReport, valta, Action::Show, with(kValta, "AB")},
      {"closing: unknown key, hash form", Place::ClosingReport, unknownHash, Action::Show, unknownHash},
      {"closing: plain failure text", Place::ClosingReport, "Connection reset by peer", Action::Show,
       "Connection reset by peer"},
      {"closing: ORA", Place::ClosingReport, oraInv, Action::PassOn, ""},
      {"closing: lower-case ora is no database error", Place::ClosingReport, "#Eser_Preco  ora*",
       Action::Show, with(kPreco, "ora")},
  };
  for (const auto& c : cases) {
    const ServerErrorReading reading = readServerErrorText(c.place, c.text, fakeCatalogue);
    EXPECT_EQ(reading.action, c.action) << c.name;
    // Even when the action is to pass on, the reading must carry the original text unchanged.
    EXPECT_EQ(reading.text, c.action == Action::PassOn ? c.text : c.shown) << c.name;
  }
}

// Ignoring letter case is the catalogue's job: the reader hands over the key exactly as it stands
// in the text, and a key shorter than ten characters is not padded.
TEST(ServerErrorTextRead, LookupReceivesTheKeyAsWritten) {
  std::vector<std::string> asked;
  const CatalogueLookup recording = [&](const std::string& key) {
    asked.push_back(key);
    return std::string();
  };
  readServerErrorText(Place::Saving, "#eVoo_VALTA   AB*", recording);
  readServerErrorText(Place::Saving, "#Alm", recording);
  EXPECT_EQ(asked, (std::vector<std::string>{"eVoo_VALTA", "Alm"}));
}

TEST(ServerErrorTextRead, DatabaseErrorsAreNotLookedUp) {
  int calls = 0;
  const CatalogueLookup counting = [&](const std::string&) {
    ++calls;
    // Not empty, so the key would count as known if it were asked for. The zero calls show that
    // the database error is recognised before the lookup.
    return std::string("x");
  };
  readServerErrorText(Place::PriceCalculation, "ORA-01403 #EVoo_valta   AB*", counting);
  EXPECT_EQ(calls, 0);
}

// An empty function object must be reported as an invalid argument, not as the
// std::bad_function_call that calling it would raise.
TEST(ServerErrorTextRead, MissingLookupIsRefused) {
  EXPECT_THROW(readServerErrorText(Place::Saving, "#EVoo_valta   AB*", CatalogueLookup{}),
               std::invalid_argument);
}

// The parts given to the writer. The lead is free text placed before the marker.
struct RoundTripCase {
  Form form;
  std::string key;
  std::string parameter;
  std::string lead;
};

// The cases cover the edges of the field: empty, exactly full with 20 or 5 characters, blanks
// inside, and accented letters that take more bytes than characters. A hash in the lead or the
// parameter is harmless in inverted form, because the reader prefers the inverted mark wherever it
// stands.
TEST(ServerErrorTextWrite, ReaderGetsKeyAndParameterBack) {
  const std::vector<RoundTripCase> cases = {
      {Form::InvertedQuestion, "Eser_Holbx", "CAFE01", ""},
      {Form::InvertedQuestion, "Eser_Holbx", "CAFE01", "Falha ao gravar: "},
      {Form::InvertedQuestion, "Eser_Preco", "", ""},
      {Form::InvertedQuestion, "Eser_Preco", "A", ""},
      {Form::InvertedQuestion, "Eser_Preco", "12345678901234567890", ""},
      {Form::InvertedQuestion, "Eser_Preco", "Servi\xC3\xA7o ca\xC3\xA7\xC3\xA3o", ""},
      {Form::InvertedQuestion, "Eser_Preco", "AB#CD", "lead # with hash"},
      {Form::Hash, "EVoo_valta", "AB", ""},
      {Form::Hash, "EVoo_valta", "AB", "Erro no servidor: "},
      {Form::Hash, "Alm_Loc_Pr", "", ""},
      {Form::Hash, "Eser_Preco", "CAF01", ""},
      {Form::Hash, "Eser_Preco", "S\xC3\xA3o", ""},
      {Form::Hash, "Eser_Preco", "A B", ""},
  };
  for (const auto& c : cases) {
    const std::string text = makeServerErrorText(c.form, c.key, c.parameter, c.lead);
    const ServerErrorParts parts = parseServerErrorText(text);
    EXPECT_EQ(parts.form, c.form) << text;
    EXPECT_EQ(parts.key, c.key) << text;
    EXPECT_EQ(parts.parameter, c.parameter) << text;
  }
}

TEST(ServerErrorTextWrite, WritesTheParameterRightAlignedBeforeTheStar) {
  EXPECT_EQ(makeServerErrorText(Form::Hash, "EVoo_valta", "AB"), "#EVoo_valta   AB*");
  EXPECT_EQ(makeServerErrorText(Form::InvertedQuestion, "Eser_Holbx", "CAFE01", "x "),
            "x " + kInv + "Eser_Holbx" + blanks(14) + "CAFE01*");
  // The parameter is trimmed before it is measured: "  AB  " has six characters and would not fit
  // the field of five, but "AB" does.
  EXPECT_EQ(makeServerErrorText(Form::Hash, "EVoo_valta", "  AB  "), "#EVoo_valta   AB*");
  const std::string written = makeServerErrorText(Form::Hash, "EVoo_valta", "AB");
  EXPECT_EQ(readServerErrorText(Place::Saving, written, fakeCatalogue),
            (ServerErrorReading{Action::Show, with(kValta, "AB")}));
}

// Arguments the writer must reject, with a piece of the message that tells which rule was broken.
struct RefusalCase {
  std::string name;
  Form form;
  std::string key;
  std::string parameter;
  std::string lead;
  std::string mentions;
};

// Each refusal guards a rule of the reader. Keys are cut at ten characters, so nine or eleven
// would not come back whole; the first star ends the field, so none may stand in the lead or the
// parameter; an earlier hash would start the key too soon; and an inverted mark would switch a
// hash text to the other form.
TEST(ServerErrorTextWrite, RefusesWhatCouldNotBeReadBack) {
  const std::vector<RefusalCase> cases = {
      {"parameter wider than 5", Form::Hash, "EVoo_valta", "ABCDEF", "", "parameter 'ABCDEF' has 6"},
      {"parameter wider than 20", Form::InvertedQuestion, "Eser_Preco", "123456789012345678901", "",
       "wider than its 20-character field"},
      {"short key", Form::Hash, "EVoo_valt", "AB", "", "key 'EVoo_valt' has 9 characters"},
      {"long key", Form::InvertedQuestion, "EVoo_valtaX", "AB", "", "key 'EVoo_valtaX' has 11"},
      {"star in parameter", Form::Hash, "EVoo_valta", "A*B", "", "'*'"},
      {"star in lead", Form::Hash, "EVoo_valta", "AB", "*", "'*'"},
      {"marker in lead", Form::Hash, "EVoo_valta", "AB", "nr #12 ", "marker"},
      {"inverted mark in hash form", Form::Hash, "EVoo_valta", kInv + "A", "", "would make it read"},
  };
  for (const auto& c : cases) {
    // The exception is caught by hand because its message is checked too: it must name the broken
    // rule and the function that refused. ADD_FAILURE does not stop the test, so the remaining
    // cases still run.
    try {
      makeServerErrorText(c.form, c.key, c.parameter, c.lead);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.name << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find("makeServerErrorText"), std::string::npos) << c.name;
    }
  }
}

}  // namespace
}  // namespace dlv
