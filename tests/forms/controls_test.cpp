// Combo boxes, page controls and menus: what runs for the user and what does not run for code.
#include <gtest/gtest.h>

#include "core/abort.h"
#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/edits.h"
#include "forms/menus.h"
#include "forms/page_control.h"
#include "forms_fixture.h"

namespace dlv::forms {
namespace {

// An item object that adds one to the test's counter when it is destroyed. It keeps a reference,
// so the counter has to be declared before the form and outlive it.
struct Counted : ItemObject {
  Counted(int& released, std::string itemCode) : released_(released), code(std::move(itemCode)) {}
  ~Counted() override { ++released_; }
  int& released_;
  std::string code;
};

TEST(ComboBox, ChangeStepRunsOnlyForTheUsersPick) {
  test::FormFixture f;
  auto& cbb = f.form.add<ComboBox>("cbbTrecho");
  cbb.addItem("GRU - GIG");
  cbb.addItem("GIG - SSA");
  cbb.onChange = f.note("change");
  // Selecting from code changes the text but leaves the journal empty; only the user's pick below
  // runs the handler.
  cbb.setItemIndex(1);
  EXPECT_TRUE(f.journal.empty());
  EXPECT_EQ(cbb.text(), "GIG - SSA");
  EXPECT_TRUE(f.user.choose("cbbTrecho", "GRU - GIG"));
  EXPECT_EQ(f.journal, std::vector<std::string>{"change"});
  EXPECT_EQ(cbb.itemIndex(), 0);
  // The combo keeps its default style here, which offers only its items.
  EXPECT_THROW(f.user.choose("cbbTrecho", "SSA - REC"), HarnessError);
}

TEST(ComboBox, AFreeTextComboTakesAChosenTextThatIsNoItemAsTyped) {
  test::FormFixture f;
  auto& cbb = f.form.add<ComboBox>("cbbTamanho");
  cbb.setStyle(ComboStyle::DropDown);
  cbb.addItem("10");
  cbb.addItem("12");
  // Records the text seen by the handler, which shows that the new text is already in place when
  // onChange runs.
  cbb.onChange = [&f](Control& c) { f.journal.push_back(c.text()); };
  EXPECT_TRUE(f.user.choose("cbbTamanho", "10,5"));
  EXPECT_TRUE(f.user.choose("cbbTamanho", "12"));
  EXPECT_EQ(f.journal, (std::vector<std::string>{"10,5", "12"}));
  // "12" is one of the items, so choosing it selects index 1 even in a free-text combo.
  EXPECT_EQ(cbb.itemIndex(), 1);
  EXPECT_EQ(f.form.focused(), &cbb);  // as for a pick, the focus comes to the box first

  // A list-only combo box has no typed text: the user cannot choose what is not there.
  cbb.setStyle(ComboStyle::DropDownList);
  try {
    f.user.choose("cbbTamanho", "10,5");
    ADD_FAILURE() << "no HarnessError";
  } catch (const HarnessError& e) {
    EXPECT_STREQ(e.what(), "Combo box 'cbbTamanho' has no item \"10,5\" (items: \"10\", \"12\")");
  }
  // The control refuses the text by itself as well, with its own error type, when the harness is
  // not in between.
  EXPECT_THROW(cbb.userEnter("10,5"), FormsError);
  // The two refused attempts ran no change step.
  EXPECT_EQ(f.journal.size(), 2u);
}

TEST(ComboBox, ItemObjectsAreReleasedWithTheirItems) {
  // Declared outside the block so that it can still be read after the form is gone.
  int released = 0;
  {
    test::FormFixture f;
    auto& cbb = f.form.add<ComboBox>("cbb");
    for (const char* code : {"01", "02", "03", "04"})
      cbb.addItem(code, std::make_unique<Counted>(released, code));
    // Removes "02", so "03" moves up to index 1 and keeps its own object. Clearing then releases
    // the other three: 1 + 3 = 4.
    cbb.deleteItem(1);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(cbb.itemObjectAs<Counted>(1)->code, "03");
    cbb.clearItems();
    EXPECT_EQ(released, 4);
    cbb.addItem("05", std::make_unique<Counted>(released, "05"));
  }
  EXPECT_EQ(released, 5);  // the last one goes with the form
}

TEST(ComboBox, DeletingTheSelectedItemClearsTheSelection) {
  test::FormFixture f;
  auto& cbb = f.form.add<ComboBox>("cbb");
  cbb.addItem("a");
  cbb.addItem("b");
  cbb.addItem("c");
  cbb.setItemIndex(2);
  // The selection follows its item, not its index: removing "a" moves the selected "c" from 2 to
  // 1. Removing "c" itself leaves index -1 and an empty text.
  cbb.deleteItem(0);
  EXPECT_EQ(cbb.itemIndex(), 1);
  EXPECT_EQ(cbb.text(), "c");
  cbb.deleteItem(1);
  EXPECT_EQ(cbb.itemIndex(), -1);
  EXPECT_EQ(cbb.text(), "");
  // Only "b" is left, so index 5 is out of range.
  EXPECT_THROW(cbb.deleteItem(5), FormsError);
}

// A page control with two sheets, an edit outside it and an edit on the second sheet. Members are
// created in declaration order, so the page control must come before its sheets and tshPadrao
// before the edit placed on it. The first sheet, tshDelivery, starts as the active page.
struct PagesForm : test::FormFixture {
  Edit& medSgCia = form.add<Edit>("medSgCia");
  PageControl& pgc = form.add<PageControl>("pgcPadrao");
  TabSheet& tshDelivery = form.add<TabSheet>("tshDelivery", &pgc);
  TabSheet& tshPadrao = form.add<TabSheet>("tshPadrao", &pgc);
  Edit& edtOnPadrao = form.add<Edit>("edtOnPadrao", &tshPadrao);
  PagesForm() {
    medSgCia.onExit = note("exit medSgCia");
    pgc.onEnter = note("enter pgcPadrao");
    pgc.onChange = note("change pgcPadrao");
  }
};

TEST(PageControl, TabFromCodeRunsNoStep) {
  PagesForm f;
  f.pgc.setActivePage(&f.tshPadrao);
  EXPECT_EQ(f.pgc.activePage(), &f.tshPadrao);
  EXPECT_TRUE(f.journal.empty());
}

TEST(PageControl, UsersTabPickMovesTheFocusThenRunsTheChangeStep) {
  PagesForm f;
  f.user.focus("medSgCia");
  EXPECT_TRUE(f.user.pickTab("tshPadrao"));
  // The focus moves first, so the edit can still object while the old page is showing. The change
  // step comes last.
  EXPECT_EQ(f.journal, (std::vector<std::string>{"exit medSgCia", "enter pgcPadrao", "change pgcPadrao"}));
  EXPECT_EQ(f.pgc.activePage(), &f.tshPadrao);
}

TEST(PageControl, RefusedExitKeepsTheTab) {
  PagesForm f;
  f.user.focus("medSgCia");
  // A silent abort in the exit step holds the focus in the edit, and the pick ends before the page
  // changes.
  f.medSgCia.onExit = [](Control&) { abortSilently(); };
  EXPECT_FALSE(f.user.pickTab("tshPadrao"));
  EXPECT_EQ(f.pgc.activePage(), &f.tshDelivery);
}

TEST(PageControl, ControlsOfHiddenPagesDoNotShowAndDisabledTabsCannotBePicked) {
  PagesForm f;
  EXPECT_FALSE(f.edtOnPadrao.showing());
  f.pgc.setActivePage(&f.tshPadrao);
  EXPECT_TRUE(f.edtOnPadrao.showing());
  f.tshDelivery.setEnabled(false);
  EXPECT_THROW(f.user.pickTab("tshDelivery"), HarnessError);
}

// An edit on a page that gets hidden cannot keep the focus, so the focus passes to the page
// control. The edit's exit step runs, but neither the enter step nor the change step of the page
// control does, because the move came from code.
TEST(PageControl, TabFromCodeMovesTheFocusOffTheHiddenPage) {
  PagesForm f;
  f.edtOnPadrao.onExit = f.note("exit edtOnPadrao");
  f.pgc.setActivePage(&f.tshPadrao);
  f.user.focus("edtOnPadrao");
  // Drops the notes made on the way to the edit, leaving only what the page change causes.
  f.journal.clear();
  f.pgc.setActivePage(&f.tshDelivery);
  EXPECT_EQ(f.form.focused(), &f.pgc);
  EXPECT_EQ(f.journal, std::vector<std::string>{"exit edtOnPadrao"});
}

TEST(PageControl, OnChangingCanRefuse) {
  PagesForm f;
  // Asked before the page changes; setting allow to false stops the pick without an exception.
  f.pgc.onChanging = [](Control&, bool& allow) { allow = false; };
  EXPECT_FALSE(f.user.pickTab("tshPadrao"));
  EXPECT_EQ(f.pgc.activePage(), &f.tshDelivery);
}

// A main menu with one submenu item that has a shortcut, and an edit. The edit takes the focus in
// the constructor so that the tests have a control to send keys to.
struct MenuForm : test::FormFixture {
  MainMenu& menu = form.make<MainMenu>("mnuPrincipal");
  MenuItem& mnuManutencao = menu.addItem("mnuManutencao", "&Manutenção");
  MenuItem& mnuRecalcDel = mnuManutencao.addItem("mnuRecalcDel", "&Recalcular Delivery", "Ctrl+R");
  Edit& edt = form.add<Edit>("edt");
  MenuForm() {
    mnuRecalcDel.onClick = [this](MenuItem&) { journal.push_back("recalc"); };
    user.focus("edt");
  }
};

TEST(Menus, ShortcutAndClickRunTheSameStep) {
  MenuForm f;
  // The key goes to the edit, but the menu gets the shortcut first.
  EXPECT_TRUE(f.user.key("edt", "Ctrl+R"));
  EXPECT_TRUE(f.user.click("mnuRecalcDel"));
  EXPECT_EQ(f.journal, (std::vector<std::string>{"recalc", "recalc"}));
  EXPECT_EQ(f.edt.text(), "");  // the shortcut is not typed
  // The ampersand marks the access key and is left out of the displayed caption.
  EXPECT_EQ(f.mnuRecalcDel.displayCaption(), "Recalcular Delivery");
  EXPECT_EQ(keyText(*f.mnuRecalcDel.shortcut()), "Ctrl+R");
}

TEST(Menus, DisabledItemsAndItemsUnderDisabledMenusDoNotRun) {
  MenuForm f;
  f.mnuRecalcDel.setEnabled(false);
  f.user.key("edt", "Ctrl+R");
  EXPECT_THROW(f.user.click("mnuRecalcDel"), HarnessError);
  f.mnuRecalcDel.setEnabled(true);
  // The parent is hidden while the item itself is enabled again; its shortcut must still do
  // nothing.
  f.mnuManutencao.setVisible(false);
  f.user.key("edt", "Ctrl+R");
  EXPECT_TRUE(f.journal.empty());
  EXPECT_THROW(f.mnuRecalcDel.setShortcut("Ctrl+Banana"), FormsError);
}

TEST(Buttons, ClickFromCodeRunsTheClickStep) {
  test::FormFixture f;
  auto& btn = f.form.add<Button>("btn");
  btn.onClick = f.note("click");
  // Disabling stops the user only: click() called from code runs the handler anyway.
  btn.setEnabled(false);
  btn.click();
  EXPECT_EQ(f.journal, std::vector<std::string>{"click"});
  EXPECT_THROW(f.user.click("btn"), HarnessError);  // the user cannot click it
}

TEST(Buttons, EnterClicksTheDefaultButtonOfADialog) {
  test::FormFixture f;
  auto& edt = f.form.add<Edit>("edtSenha");
  auto& ok = f.form.add<Button>("btnOk");
  ok.setDefault(true);
  ok.onClick = f.note("ok");
  f.user.focus("edtSenha");
  f.user.key("edtSenha", "Enter");
  EXPECT_EQ(f.journal, std::vector<std::string>{"ok"});
  // Enter ran the button's step without moving the focus to the button.
  EXPECT_EQ(f.form.focused(), &edt);
}

}  // namespace
}  // namespace dlv::forms

namespace dlv::forms {
namespace {}  // namespace
}  // namespace dlv::forms
