/*
 * Tests the scripted dialogs that answer in place of a user, and with them forms, key names and
 * colours. Answers, row picks, files and modal steps are queued first and taken in order when the
 * code under test asks. A request with nothing fitting in the queue throws HarnessError, so a test
 * fails at once instead of waiting. Questions, file dialogs and progress notes also go to a log,
 * which the tests read back in order.
 */
#include <gtest/gtest.h>

#include "forms/buttons.h"
#include "forms/color.h"
#include "forms/edits.h"
#include "forms/keys.h"
#include "forms_fixture.h"

namespace dlv::forms {
namespace {

TEST(ScriptedDialogs, QuestionsTakeQueuedAnswersByCaptionOrIndex) {
  ScriptedDialogs d;
  d.queueAnswer("nao");
  d.queueAnswer("não");
  d.queueAnswer(1);
  // The failed question still uses up "nao". The next one then takes "não", which fits "&Não"
  // despite the ampersand and the capital, and the last takes index 1, "Cancel".
  EXPECT_THROW(d.question("Confirma?", {"&Sim", "&Talvez"}), HarnessError) << "no such caption";
  EXPECT_EQ(d.question("Confirma?", {"&Sim", "&Não"}), 1);
  EXPECT_EQ(d.question("Excluir?", {"OK", "Cancel"}), 1);
  EXPECT_EQ(d.log().back().answer, 1);
}

TEST(ScriptedDialogs, UnansweredQuestionFailsNamingItAndIsNotSwallowedByTheDispatcher) {
  test::FormFixture f;
  auto& btn = f.form.add<Button>("btnExcluir");
  // The question is asked inside a click step with no answer queued. The error must pass through
  // the code that runs the step, or the test would carry on unaware.
  btn.onClick = [&](Control&) { f.dialogs.question("Deseja excluir o item?", {"Sim", "Não"}); };
  try {
    f.user.click("btnExcluir");
    FAIL() << "expected HarnessError";
  } catch (const HarnessError& e) {
    EXPECT_NE(std::string(e.what()).find("Deseja excluir o item?"), std::string::npos);
  }
  // The question is logged before the failure, so the log names it too.
  EXPECT_EQ(f.dialogs.messageTexts(), std::vector<std::string>{"Deseja excluir o item?"});
}

TEST(ScriptedDialogs, PickListsTakeQueuedRows) {
  ScriptedDialogs d;
  ClientDataSet rows;
  test::loadRows(rows, {{"CDFILIAL", 4}}, {{"0001"}, {"0002"}});
  // Rows are counted from 1, so 2 is the last of the two rows and 3 lies outside. An empty pick
  // stands for a list closed without a choice.
  d.queuePick(2);
  d.queuePick(std::nullopt);
  d.queuePick(3);
  EXPECT_EQ(d.pickList(rows, "Filial"), 2);
  EXPECT_EQ(d.pickList(rows, "Filial"), std::nullopt);
  EXPECT_THROW(d.pickList(rows, "Filial"), HarnessError);
  EXPECT_THROW(d.pickList(rows, "Filial"), HarnessError);  // nothing queued
}

TEST(ScriptedDialogs, FileDialogsProgressCursorAndScreenAreLoggedInOrder) {
  ScriptedDialogs d;
  d.queueFile("/tmp/obs.rtf");
  d.setScreenSize({640, 480});
  {
    // The hourglass lasts as long as this object; the end of the block puts the default cursor
    // back.
    HourglassCursor busy(d);
    EXPECT_EQ(d.cursor(), Cursor::Hourglass);
    d.showProgress("Recebendo Dados ...");
    d.hideProgress();
  }
  EXPECT_EQ(d.cursor(), Cursor::Default);
  EXPECT_EQ(d.openFile({"Abrir o Arquivo", "*.rtf", 2, ".rtf"}), "/tmp/obs.rtf");
  // The one queued file went to openFile, so this call fails, yet it still appears in the log
  // below.
  EXPECT_THROW(d.saveFile({"Salvar para o Arquivo", "*.rtf", 2, ".rtf"}), HarnessError);
  EXPECT_EQ(d.screenSize(), (ScreenSize{640, 480}));
  using K = ScriptedDialogs::Kind;
  std::vector<K> kinds;
  for (const auto& e : d.log()) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Progress, K::HideProgress, K::OpenFile, K::SaveFile}));
}

TEST(ModalForms, CodeAfterShowModalRunsOnceTheDialogHasClosed) {
  ScriptedDialogs dialogs;
  Form main(dialogs);
  Form dlg(dialogs);
  auto& edt = dlg.add<Edit>("edtOperador");
  auto& ok = dlg.add<Button>("sbtConfirma");
  ok.setModalResult(ModalResult::Ok);
  std::vector<std::string> journal;
  // showModal() runs this function in place of the user. The click sets the result but does not
  // cut the function short, so "after click" is noted before showModal() returns.
  dialogs.queueModal([&](Form& shown) {
    journal.push_back("shown " + std::to_string(shown.modal()));
    UserInput user(shown);
    user.focus("edtOperador");
    user.typeText("edtOperador", "0001");
    user.click("sbtConfirma");
    journal.push_back("after click");
  });
  const ModalResult r = dlg.showModal();
  journal.push_back("after showModal");
  EXPECT_EQ(r, ModalResult::Ok);
  EXPECT_EQ(edt.text(), "0001");
  EXPECT_FALSE(dlg.visible());
  EXPECT_EQ(journal, (std::vector<std::string>{"shown 1", "after click", "after showModal"}));

  dialogs.queueModal([](Form&) {});  // left open: closed as by its close button
  EXPECT_EQ(dlg.showModal(), ModalResult::Cancel);
  // Each showModal() uses up one queued function, and both are gone by now.
  EXPECT_THROW(dlg.showModal(), HarnessError);
}

TEST(Forms, CloseStepsAndWindowState) {
  test::FormFixture f;
  f.form.onCloseQuery = [](Form&, bool& canClose) { canClose = false; };
  EXPECT_FALSE(f.user.close());
  EXPECT_TRUE(f.form.visible());
  // Without this the query step would refuse again and onClose would not be reached.
  f.form.onCloseQuery = nullptr;
  f.form.onClose = [](Form&, CloseAction& action) { action = CloseAction::Free; };
  EXPECT_TRUE(f.user.close());
  // The form belongs to the fixture, so it can still be read after closing with Free.
  EXPECT_EQ(f.form.closeAction(), CloseAction::Free);
  f.form.setWindowState(WindowState::Maximized);
  EXPECT_STREQ(windowStateName(f.form.windowState()), "maximized");
}

TEST(Forms, ComponentsAreFoundByNameAndKind) {
  test::FormFixture f;
  auto& edt = f.form.add<Edit>("medFilial");
  // Names are found without regard to case, but the kind must match, and a name already taken is
  // refused.
  EXPECT_EQ(&f.form.get<Edit>("MEDFILIAL"), &edt);
  EXPECT_THROW(f.form.get<Button>("medFilial"), FormsError);
  EXPECT_THROW(f.form.get<Edit>("medNada"), FormsError);
  EXPECT_THROW(f.form.add<Edit>("medFilial"), FormsError);
}

struct KeyCase {
  const char* text;
  int key;
  bool ctrl, shift;
};

TEST(Keys, NamesAndShortcutsParse) {
  // A letter is expected as its upper-case code even when written small, as in "ctrl+d".
  for (const KeyCase& c :
       {KeyCase{"Tab", vk::Tab, false, false}, KeyCase{"Enter", vk::Return, false, false},
        KeyCase{"Ctrl+R", 'R', true, false}, KeyCase{"ctrl+d", 'D', true, false},
        KeyCase{"Shift+Tab", vk::Tab, false, true}, KeyCase{"F2", vk::F2, false, false},
        KeyCase{"Delete", vk::Delete, false, false}, KeyCase{"Backspace", vk::Back, false, false}}) {
    const auto k = parseKey(c.text);
    // Ends the test before k is dereferenced without a value.
    ASSERT_TRUE(k.has_value()) << c.text;
    EXPECT_EQ(k->key, c.key) << c.text;
    EXPECT_EQ(k->shift.ctrl, c.ctrl) << c.text;
    EXPECT_EQ(k->shift.shift, c.shift) << c.text;
  }
  // Refused in turn: a modifier without a key, an unknown modifier and an unknown function key.
  EXPECT_FALSE(parseKey("Ctrl+").has_value());
  EXPECT_FALSE(parseKey("Hyper+R").has_value());
  EXPECT_FALSE(parseKey("F13").has_value());
}

TEST(Colors, SystemNamesAndRgbReadAndWrite) {
  EXPECT_EQ(Color::parse("clInfoBk"), clInfoBk);
  EXPECT_EQ(Color::parse("255,0,0"), clRed);
  // A plain colour can be read by name but is written as its numbers, while a system colour such
  // as clHighlight keeps its name.
  EXPECT_EQ(Color::parse("clRed")->toText(), "255,0,0");
  EXPECT_EQ(clHighlight.toText(), "clHighlight");
  // Each part may go up to 255, so 256 gives no colour rather than being cut down.
  EXPECT_FALSE(Color::parse("256,0,0").has_value());
  EXPECT_FALSE(Color::parse("clNada").has_value());
  EXPECT_FALSE(clWindow == clWindowText);
}

}  // namespace
}  // namespace dlv::forms
