// What became of a key: each route of the form's key handling, as Form::keyDown and
// UserInput::key report it.
#include <gtest/gtest.h>

#include "core/abort.h"
#include "forms/buttons.h"
#include "forms/db_controls.h"
#include "forms/edits.h"
#include "forms/menus.h"
#include "forms_fixture.h"

namespace dlv::forms {
namespace {

// An editor with a key-down step that discards Delete, a menu item on Ctrl+R, a default button
// and a help context (when the case wants one).
struct KeyForm : test::FormFixture {
  MainMenu& menu = form.make<MainMenu>("mnuPrincipal");
  MenuItem& mnuRecalcDel = menu.addItem("mnuRecalcDel", "&Recalcular Delivery", "Ctrl+R");
  Edit& edt = form.add<Edit>("edt");
  Button& btnOk = form.add<Button>("btnOk");
  explicit KeyForm(int helpContext) {
    form.helpFile = "Ajuda.hlp";
    form.helpContext = helpContext;
    edt.onKeyDown = [](Control&, int& key, ShiftState) {
      if (key == vk::Delete) key = 0;
    };
    mnuRecalcDel.onClick = [this](MenuItem&) { journal.push_back("recalc"); };
    btnOk.setDefault(true);
    btnOk.onClick = note("ok");
    user.focus("edt");
  }
};

struct KeyCase {
  const char* key;
  int helpContext;
  KeyFate fate;
  const char* journal;  // what ran, "" for nothing
  bool helpShown;
  const char* text;  // the editor's text afterwards
};

class KeyFateTest : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyFateTest, TheReportSaysWhichRouteTheKeyTook) {
  const KeyCase& c = GetParam();
  KeyForm f(c.helpContext);
  f.edt.setText("ab");
  const KeyReport report = f.user.key("edt", c.key);
  EXPECT_TRUE(report.completed);
  EXPECT_TRUE(static_cast<bool>(report));
  EXPECT_EQ(report.fate, c.fate);
  EXPECT_EQ(f.journal, std::string(c.journal).empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.journal});
  EXPECT_EQ(!f.dialogs.log().empty() && f.dialogs.log().back().kind == ScriptedDialogs::Kind::Help,
            c.helpShown);
  EXPECT_EQ(f.edt.text(), c.text);
  EXPECT_EQ(f.form.focused(), &f.edt);
}

INSTANTIATE_TEST_SUITE_P(
    Routes, KeyFateTest,
    testing::Values(KeyCase{"Delete", 0, KeyFate::Discarded, "", false, "ab"},  // the step set it to 0
                    KeyCase{"Ctrl+R", 0, KeyFate::Shortcut, "recalc", false, "ab"},
                    KeyCase{"F1", 4711, KeyFate::Help, "", true, "ab"},
                    KeyCase{"F1", 0, KeyFate::Control, "", false, "ab"},  // no help: the control's key
                    KeyCase{"Enter", 0, KeyFate::DialogButton, "ok", false, "ab"},
                    KeyCase{"Backspace", 0, KeyFate::Control, "", false, "a"},  // its character too
                    KeyCase{"X", 0, KeyFate::Control, "", false, "ab"}));

// A rich-text editor's copy, cut, paste, select-all and undo keys are its own even where a menu
// item has the same shortcut; its other keys still reach the menu.
TEST(KeyFate, ARichEditorKeepsItsEditingKeysFromTheMenu) {
  test::FormFixture f;
  MainMenu& menu = f.form.make<MainMenu>("mnuPrincipal");
  std::vector<std::string> ran;
  for (const char* shortcut : {"Ctrl+C", "Ctrl+X", "Ctrl+V", "Ctrl+A", "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z",
                               "Shift+Insert", "Ctrl+Insert", "Shift+Delete", "Ctrl+R", "Ctrl+Alt+C"}) {
    MenuItem& item = menu.addItem(std::string("mnu") + shortcut, shortcut, shortcut);
    item.onClick = [&ran, shortcut](MenuItem&) { ran.emplace_back(shortcut); };
  }
  // The editor of a record: a key that changes the text puts the record into edit first.
  ClientDataSet cds{"cdsDelivery"};
  cds.addField({"TXOBSDEL", FieldType::String, 4000});
  cds.open();
  cds.append();
  cds.post();
  DataSource dts{"dtsDelivery"};
  dts.setDataSet(&cds);
  auto& dbr = f.form.add<DBRichEdit>("dbr");
  dbr.setDataSource(&dts);
  dbr.setDataField("TXOBSDEL");
  f.form.add<Edit>("edt");
  f.user.focus("dbr");
  EXPECT_EQ(f.user.key("dbr", "Ctrl+C").fate, KeyFate::Control);
  EXPECT_EQ(cds.state(), DataSetState::Browse) << "copying changes nothing";
  EXPECT_EQ(f.user.key("dbr", "Ctrl+V").fate, KeyFate::Control);
  EXPECT_EQ(cds.state(), DataSetState::Edit);
  for (const char* key : {"Ctrl+C", "Ctrl+X", "Ctrl+V", "Ctrl+A", "Ctrl+Z", "Ctrl+Y", "Ctrl+Shift+Z",
                          "Shift+Insert", "Ctrl+Insert", "Shift+Delete"})
    EXPECT_EQ(f.user.key("dbr", key).fate, KeyFate::Control) << key;
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(f.user.key("dbr", "Ctrl+R").fate, KeyFate::Shortcut);
  EXPECT_EQ(f.user.key("dbr", "Ctrl+Alt+C").fate, KeyFate::Shortcut);
  // An editor that may not change copies, but its paste and cut are discarded.
  f.form.get<DBRichEdit>("dbr").setReadOnly(true);
  EXPECT_EQ(f.user.key("dbr", "Ctrl+C").fate, KeyFate::Control);
  EXPECT_EQ(f.user.key("dbr", "Ctrl+V").fate, KeyFate::Discarded);
  EXPECT_EQ(f.user.key("dbr", "Ctrl+X").fate, KeyFate::Discarded);
  dbr.setDataSource(nullptr);
  // A plain editor leaves its keys to the menu, as before.
  f.user.focus("edt");
  EXPECT_EQ(f.user.key("edt", "Ctrl+C").fate, KeyFate::Shortcut);
  EXPECT_EQ(ran, (std::vector<std::string>{"Ctrl+R", "Ctrl+Alt+C", "Ctrl+C"}));
}

TEST(KeyFate, AKeyWhoseStepAbortsIsReportedNotCompleted) {
  KeyForm f(0);
  f.edt.setText("ab");
  f.edt.onKeyDown = [](Control&, int&, ShiftState) { abortSilently(); };
  const KeyReport report = f.user.key("edt", "Backspace");
  EXPECT_FALSE(report.completed);
  EXPECT_FALSE(report);
  EXPECT_EQ(f.edt.text(), "ab");
}

TEST(KeyFate, KeyPressIsFalseWhenItsStepDiscardsTheCharacter) {
  KeyForm f(0);
  f.edt.onKeyPress = [](Control&, char32_t& ch) {
    if (ch == U'x') ch = 0;
  };
  EXPECT_FALSE(f.form.keyPress(f.edt, U'x'));
  EXPECT_TRUE(f.form.keyPress(f.edt, U'y'));
  EXPECT_EQ(f.edt.text(), "y");
}

}  // namespace
}  // namespace dlv::forms
