/*
 * Checks how the message helpers turn a text, a catalogue key or a server result into a dialog
 * and, where it applies, into an Abort that ends the running step. Tests queue the user's answers
 * before the call and read the dialog log after it, so a missing or extra dialog shows as a wrong
 * log. The free functions are handed the dialogs directly, while a TMessages component is made
 * inside a form and reaches the dialogs through it.
 */
#include "house/messages.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/abort.h"
#include "forms/dispatcher.h"
#include "forms/scripted_dialogs.h"
#include "house_fixture.h"
#include "rpc/call_result.h"

namespace dlv::house {
namespace {

using test::FormFixture;
using test::Kind;

TEST(MensErro, ShowsTheErrorThenAbortsAndTheDispatcherSwallowsTheAbort) {
  forms::ScriptedDialogs dialogs;
  forms::Dispatcher dispatcher(dialogs);
  bool after = false;
  // run answers false because the step ended in an Abort. MensErro throws it after the message, so
  // the assignment behind the call is not reached.
  const bool completed = dispatcher.run([&] {
    MensErro(dialogs, "Companhia deve ser informada.", true);
    after = true;
  });
  EXPECT_FALSE(completed);
  EXPECT_FALSE(after);
  ASSERT_EQ(dialogs.log().size(), 1u);  // the abort added no message of its own
  EXPECT_EQ(dialogs.log()[0].kind, Kind::Message);
  EXPECT_EQ(dialogs.log()[0].messageKind, forms::MessageKind::Error);
  EXPECT_EQ(dialogs.log()[0].text, "Companhia deve ser informada.");
}

TEST(MensErro, WithoutAbortOnlyShows) {
  forms::ScriptedDialogs dialogs;
  EXPECT_NO_THROW(MensErro(dialogs, "Aviso", false));
  EXPECT_EQ(dialogs.messageTexts(), std::vector<std::string>{"Aviso"});
}

TEST(MsgAlert, AnswersTenForTheFirstButtonAndCountsOn) {
  struct Case {
    int button;
    int expected;
  };
  // The result is 10 plus the button's index counted from 0, so index 2, "Talvez", gives 12. A new
  // dialogs object for each case keeps its log at one entry.
  for (const Case c : {Case{0, 10}, Case{1, 11}, Case{2, 12}}) {
    forms::ScriptedDialogs dialogs;
    dialogs.queueAnswer(c.button);
    EXPECT_EQ(MsgAlert(dialogs, "Confirma fechamento do delivery?", AlertType::Confirmation,
                       {"Sim", "Não", "Talvez"}),
              c.expected);
    ASSERT_EQ(dialogs.log().size(), 1u);
    EXPECT_EQ(dialogs.log()[0].kind, Kind::Question);
    EXPECT_EQ(dialogs.log()[0].buttons, (std::vector<std::string>{"Sim", "Não", "Talvez"}));
  }
}

TEST(MsgAlert, RefusesAQuestionWithoutButtons) {
  forms::ScriptedDialogs dialogs;
  // The empty button list is refused before a dialog opens, so no answer has to be queued and the
  // log stays empty.
  EXPECT_THROW(MsgAlert(dialogs, "?", AlertType::Confirmation, {}), std::invalid_argument);
  EXPECT_TRUE(dialogs.log().empty());
}

TEST(TMessages, MsgIgnoresLetterCaseAndAnUnknownKeyIsEmpty) {
  FormFixture f;
  auto& msg = f.form.make<TMessages>("msgPadrao", MessageCatalogue::fromLines({
                                                      "Conf_fechamento|Confirma fechamento do delivery?",
                                                      "Eser_Holbx|Serviço '%s' sem holding box.",
                                                  }));
  for (const char* key : {"CONF_FECHAMENTO", "conf_fechamento", "Conf_Fechamento"})
    EXPECT_EQ(msg.Msg(key), "Confirma fechamento do delivery?") << key;
  // An unknown key gives an empty text, not an exception, so a caller of Msg must tell the two
  // apart by emptiness.
  EXPECT_EQ(msg.Msg("Nao_Existe"), "");
  EXPECT_EQ(msg.Format("eser_holbx", {"ABC"}), "Serviço 'ABC' sem holding box.");
}

TEST(TMessages, ShowMsgAsksYesNoThroughTheOwningFormAndIsTrueOnYes) {
  FormFixture f;
  auto& msg =
      f.form.make<TMessages>("msgPadrao", MessageCatalogue::fromLines({"Canc|Confirma cancelamento?"}));
  f.dialogs.queueAnswer("sim");
  // Answers are used up in the order queued: yes for the first call, no for the second. The
  // escapes are the UTF-8 bytes of the letter ã.
  f.dialogs.queueAnswer("n\xC3\xA3o");
  EXPECT_TRUE(msg.ShowMsg("canc"));
  EXPECT_FALSE(msg.ShowMsg("CANC"));
  ASSERT_EQ(f.dialogs.log().size(), 2u);
  EXPECT_EQ(f.dialogs.log()[0].text, "Confirma cancelamento?");
  // The captions carry an ampersand and a capital, yet the queued "sim" matched: the scripted
  // answer is compared without either.
  EXPECT_EQ(f.dialogs.log()[0].buttons, (std::vector<std::string>{"&Sim", "&N\xC3\xA3o"}));
}

// Unlike Msg, ShowMsg throws on a key it does not find, and the error carries both the key and the
// component's name.
TEST(TMessages, ShowMsgOfAMissingKeyNamesItAndAsksNothing) {
  FormFixture f;
  auto& msg = f.form.make<TMessages>("msgPadrao");
  try {
    msg.ShowMsg("Sumiu");
    FAIL() << "no error";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("Sumiu"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("msgPadrao"), std::string::npos);
  }
  EXPECT_TRUE(f.dialogs.log().empty());
}

TEST(TMessages, ErroShowsTheKeysTextAndAborts) {
  FormFixture f;
  auto& msg =
      f.form.make<TMessages>("msgPadrao", MessageCatalogue::fromLines({"Voo_Vaz|Vôo deve ser informado."}));
  EXPECT_THROW(msg.Erro("voo_vaz"), Abort);
  EXPECT_EQ(f.dialogs.messageTexts(), std::vector<std::string>{"Vôo deve ser informado."});
}

TEST(CheckResultServ, DataPassesUnchangedAndShowsNothing) {
  forms::ScriptedDialogs dialogs;
  const Variant data(Variant::Array{Variant("1001"), Variant(2)});
  EXPECT_EQ(CheckResultServ(dialogs, data, true, 0), data);
  // A default-made Variant is not an error result: it comes back as it went in, without a dialog.
  EXPECT_EQ(CheckResultServ(dialogs, Variant(), true, 0), Variant());
  EXPECT_TRUE(dialogs.log().empty());
}

TEST(CheckResultServ, AnErrorResultIsShownWithTheServersTextThenAborts) {
  forms::ScriptedDialogs dialogs;
  EXPECT_THROW(
      CheckResultServ(dialogs, rpc::makeErrorResult("ORA-00942: table or view does not exist"), true, 0),
      Abort);
  ASSERT_EQ(dialogs.log().size(), 1u);
  EXPECT_EQ(dialogs.log()[0].messageKind, forms::MessageKind::Error);
  EXPECT_EQ(dialogs.log()[0].text, "ORA-00942: table or view does not exist");
}

TEST(CheckResultServ, AnUnreportedErrorAbortsSilently) {
  forms::ScriptedDialogs dialogs;
  // The third argument decides only whether the text is shown. The Abort comes either way, so a
  // caller cannot go on with an error result as if it were data.
  EXPECT_THROW(CheckResultServ(dialogs, rpc::makeErrorResult("falhou"), false), Abort);
  EXPECT_TRUE(dialogs.log().empty());
}

}  // namespace
}  // namespace dlv::house
