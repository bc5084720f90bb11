/*
 * Checks a catalogue of message texts looked up by key, and the filling of "%s" marks in those
 * texts. A catalogue is built once, from "key|text" lines or from ready entries, and both ways
 * throw std::invalid_argument on an empty or repeated key. Lookups ignore letter case and give an
 * empty text for a key that is not held, while contains tells that case from a key held with an
 * empty text. The format method joins lookup and filling.
 */
#include "core/message_catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace dlv {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The keys include accents, comparison signs and a text left empty, and one text has line breaks
// and a double space. Several tests rely on this exact content: the count of 8, the order, and
// "Não" at index 2.
MessageCatalogue sample() {
  return MessageCatalogue::fromLines({
      "Conf_fechamento|Confirma fechamento do delivery?",
      "Filial_ni|Filial deve ser informada.",
      "Não|Não",
      "Período|Período bloqueado.",
      "Qtde<=Zero|Quantidade deve ser maior que zero.",
      "qt_dev=>0|Quantidade deve ser igual ou maior que zero.",
      "Two|Linha um.\r\nLinha  dois.\r\n",
      "Blank|",
  });
}

TEST(MessageCatalogueTest, KeepsEntriesInTheOrderGiven) {
  const MessageCatalogue catalogue = sample();
  EXPECT_EQ(catalogue.size(), 8u);
  EXPECT_THAT(catalogue.keys(), ElementsAre("Conf_fechamento", "Filial_ni", "Não", "Período", "Qtde<=Zero",
                                            "qt_dev=>0", "Two", "Blank"));
  EXPECT_EQ(catalogue.entries()[2], (CatalogueEntry{"Não", "Não"}));
}

struct LookupCase {
  const char* key;
  const char* text;
};

// Accented letters fold too: NÃO must find Não, whose ã takes two bytes in UTF-8, so folding the
// ASCII letters alone would not pass.
TEST(MessageCatalogueTest, LooksUpKeysWithoutRegardToLetterCase) {
  const MessageCatalogue catalogue = sample();
  const LookupCase cases[] = {
      {"Conf_fechamento", "Confirma fechamento do delivery?"},
      {"CONF_FECHAMENTO", "Confirma fechamento do delivery?"},
      {"conf_fechamento", "Confirma fechamento do delivery?"},
      {"Conf_Fechamento", "Confirma fechamento do delivery?"},
      {"Filial_NI", "Filial deve ser informada."},
      {"NÃO", "Não"},
      {"não", "Não"},
      {"PERÍODO", "Período bloqueado."},
      {"período", "Período bloqueado."},
      {"QTDE<=ZERO", "Quantidade deve ser maior que zero."},
      {"QT_DEV=>0", "Quantidade deve ser igual ou maior que zero."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(catalogue.Msg(c.key), c.text) << c.key;
    EXPECT_TRUE(catalogue.contains(c.key)) << c.key;
  }
}

TEST(MessageCatalogueTest, UnknownKeyGivesEmptyText) {
  const MessageCatalogue catalogue = sample();
  // Near misses must not match: a letter missing or added at the end, a blank in front, an accent
  // left out, a comparison sign altered or turned round. The key is compared whole and is not
  // trimmed.
  for (const char* key :
       {"", "Conf_fechament", "Conf_fechamentos", " Filial_ni", "Nao", "Qtde<Zero", "qt_dev>=0"}) {
    EXPECT_EQ(catalogue.Msg(key), "") << key;
    EXPECT_FALSE(catalogue.contains(key)) << key;
  }
  EXPECT_EQ(MessageCatalogue().Msg("Anything"), "");
}

TEST(MessageCatalogueTest, KeyWithEmptyTextIsHeldButReadsEmpty) {
  const MessageCatalogue catalogue = sample();
  // Msg gives the same empty answer for this key as for an unknown one, so contains is what tells
  // the two apart.
  EXPECT_TRUE(catalogue.contains("BLANK"));
  EXPECT_EQ(catalogue.Msg("Blank"), "");
}

TEST(MessageCatalogueTest, LineParsingKeepsTextBytesAfterTheFirstBar) {
  const MessageCatalogue catalogue = MessageCatalogue::fromLines({
      "Two|Linha um.\r\nLinha  dois.\r\n",
      "Bar|a|b",
      "Amp|Cancelar Fechamento da Deliver&y",
      "Pad| espaços nas pontas ",
  });
  EXPECT_EQ(catalogue.Msg("two"), "Linha um.\r\nLinha  dois.\r\n");
  EXPECT_EQ(catalogue.Msg("Bar"), "a|b");
  EXPECT_EQ(catalogue.Msg("Amp"), "Cancelar Fechamento da Deliver&y");
  EXPECT_EQ(catalogue.Msg("Pad"), " espaços nas pontas ");
}

TEST(MessageCatalogueTest, BuildsFromEntries) {
  const MessageCatalogue catalogue({{"Sim", "Sim"}, {"Não", "Não"}});
  EXPECT_THAT(catalogue.keys(), ElementsAre("Sim", "Não"));
  EXPECT_EQ(catalogue.Msg("SIM"), "Sim");
}

struct BadLinesCase {
  std::vector<std::string_view> lines;
  std::vector<std::string> messageParts;
};

TEST(MessageCatalogueTest, RejectsMalformedLinesNamingTheLine) {
  const BadLinesCase cases[] = {
      {{"Ok|fine", "no bar here"}, {"line 2", "no bar here", "'|'"}},
      {{"|text without key"}, {"line 1", "empty key"}},
      {{"Sim|Sim", "Filial_ni|a", "FILIAL_NI|b"}, {"line 3", "FILIAL_NI", "entry 2", "Filial_ni"}},
      {{"Não|x", "NÃO|y"}, {"line 2", "NÃO"}},
  };
  for (const auto& c : cases) {
    try {
      (void)MessageCatalogue::fromLines(c.lines);
      // Reached when no exception came. Without it a malformed line that was accepted would pass
      // the test unnoticed.
      ADD_FAILURE() << "accepted " << c.lines.back();
    } catch (const std::invalid_argument& e) {
      for (const auto& part : c.messageParts) EXPECT_THAT(e.what(), HasSubstr(part));
    }
  }
}

TEST(MessageCatalogueTest, RejectsRepeatedOrEmptyKeyAmongEntries) {
  using Entries = std::vector<CatalogueEntry>;
  EXPECT_THROW(MessageCatalogue(Entries{{"Excl", "a"}, {"EXCL", "b"}}), std::invalid_argument);
  EXPECT_THROW(MessageCatalogue(Entries{CatalogueEntry{"", "a"}}), std::invalid_argument);
}

struct FormatCase {
  const char* text;
  std::vector<std::string_view> args;
  const char* expected;
};

TEST(FormatMessageTest, FillsPlaceholdersInOrder) {
  // Filling goes once from left to right over the original text. With arguments "%s" and "b", the
  // text '%s' '%s' gives '%s' 'b', because what was put in is not searched again. In "%%s" the
  // first sign is plain text, so the result is "%x" and not an escaped percent.
  const FormatCase cases[] = {
      {"Sem marcadores.", {"x"}, "Sem marcadores."},
      {"companhia '%s'.", {"AB"}, "companhia 'AB'."},
      {"código '%s' no diretório '%s'.", {"Dlv022", "C:\\rel"}, "código 'Dlv022' no diretório 'C:\\rel'."},
      {"%s%s", {"a", "b"}, "ab"},
      {"'%s' e '%s'", {"um"}, "'um' e '%s'"},  // no argument left: the placeholder stays
      {"'%s'", {}, "'%s'"},
      {"'%s'", {"a", "b"}, "'a'"},             // extra arguments are ignored
      {"'%s' '%s'", {"%s", "b"}, "'%s' 'b'"},  // an argument is not filled again
      {"'%s'", {""}, "''"},
      {"100% %d %% fim%", {"x"}, "100% %d %% fim%"},  // only "%s" is a placeholder
      {"%%s", {"x"}, "%x"},
      {"linha\r\n'%s'\r\n", {"CAFE01"}, "linha\r\n'CAFE01'\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatMessage(c.text, std::span<const std::string_view>(c.args)), c.expected) << c.text;
  }
}

TEST(MessageCatalogueTest, FormatFillsTheTextOfAKey) {
  const MessageCatalogue catalogue = MessageCatalogue::fromLines({
      "Arq_Rel_Err|O arquivo '%s' não foi encontrado no diretório '%s'.",
      "Eser_Holbx|Não há almoxarifado para o serviço '%s'.",
  });
  const std::string code = "Dlv022";
  // Arguments may mix std::string, literals and string_view in one call. With no arguments the
  // mark stays in the text, and an unknown key gives an empty text whatever the arguments are.
  EXPECT_EQ(catalogue.format("ARQ_REL_ERR", code, "rel"),
            "O arquivo 'Dlv022' não foi encontrado no diretório 'rel'.");
  EXPECT_EQ(catalogue.format("eser_holbx", std::string_view("CAFE01")),
            "Não há almoxarifado para o serviço 'CAFE01'.");
  EXPECT_EQ(catalogue.format("Eser_Holbx"), "Não há almoxarifado para o serviço '%s'.");
  EXPECT_EQ(catalogue.format("Unknown", "x"), "");
  EXPECT_EQ(formatMessage(catalogue.Msg("Eser_Holbx"), {"X1"}), "Não há almoxarifado para o serviço 'X1'.");
}

}  // namespace
}  // namespace dlv
