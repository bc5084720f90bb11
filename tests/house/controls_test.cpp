/*
 * Drives the house controls on a shown form and checks what reaches the screen's handlers, the
 * data set and the bound editor. Typed dates are checked when the focus leaves the edit, so those
 * tests focus the date, type, and then try to move to a second edit. The login values are shared
 * by the whole process: FormFixture resets them when it is built, and the tests without a fixture
 * put them back themselves.
 */
#include "house/controls.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "forms/buttons.h"
#include "house/login.h"
#include "house_fixture.h"

namespace dlv::house {
namespace {

using test::FormFixture;
using test::Kind;
using test::kinds;
using test::loadRows;

TEST(IndiceCol, FindsTheColumnOfAFieldOrMinusOne) {
  FormFixture f;
  auto& grid = f.form.add<forms::DBGrid>("dbgServDelivery");
  grid.addColumn("CDARVSERV");
  grid.addColumn("SGAGRDEDE");
  grid.addColumn("QTSERFATSP");
  EXPECT_EQ(IndiceCol(grid, "CDARVSERV"), 0);
  EXPECT_EQ(IndiceCol(grid, "QTSERFATSP"), 2);
  // Index 0 is a valid column, so a caller has to compare with -1 and can't use the result as a
  // truth value.
  EXPECT_EQ(IndiceCol(grid, "NAOHA"), -1);
}

// The form owns both edits; the members are only references to them. The date gets the focus in
// the constructor, and since only its exit and the other edit's enter are journaled, the journal
// starts empty.
struct DateFixture : FormFixture {
  TDateEditPlus& depData = form.add<TDateEditPlus>("depData");
  forms::Edit& medSgCia = form.add<forms::Edit>("medSgCia");
  DateFixture() {
    depData.onExit = [this](forms::Control&) { journal.push_back("exit"); };
    medSgCia.onEnter = [this](forms::Control&) { journal.push_back("enter"); };
    depData.setFocus();
  }
};

TEST(TDateEditPlus, LeavingWithADateThatDoesNotExistIsRefusedAndKeepsTheFocus) {
  DateFixture f;
  ASSERT_TRUE(f.user.typeText("depData", "31022026"));
  // A refused move answers false, and the focus is then read from the form to show that it did not
  // move.
  EXPECT_FALSE(f.user.focus("medSgCia"));
  EXPECT_EQ(f.form.focused(), &f.depData);
  EXPECT_TRUE(f.journal.empty());  // neither the screen's exit step nor the next enter step ran
  ASSERT_EQ(kinds(f.dialogs), std::vector<Kind>{Kind::Message});
  EXPECT_EQ(f.dialogs.log()[0].messageKind, forms::MessageKind::Error);
  EXPECT_EQ(f.dialogs.log()[0].text, "'31/02/2026' não é uma data válida.");
}

// An empty edit means no date and may be left. The order exit, then enter is part of the check,
// and each value gets a new fixture so the journal and the dialog log start empty.
TEST(TDateEditPlus, AValidOrEmptyDatePasses) {
  for (const char* typed : {"28022026", ""}) {
    DateFixture f;
    if (*typed) {
      ASSERT_TRUE(f.user.typeText("depData", typed));
    }
    EXPECT_TRUE(f.user.focus("medSgCia")) << typed;
    EXPECT_EQ(f.form.focused(), &f.medSgCia);
    EXPECT_EQ(f.journal, (std::vector<std::string>{"exit", "enter"}));
    EXPECT_TRUE(f.dialogs.log().empty());
  }
}

TEST(TDateEditPlus, GetsAndSetsTheDate) {
  DateFixture f;
  EXPECT_FALSE(f.depData.getDate());
  f.depData.setDate(DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(f.depData.text(), "18/12/2026");
  EXPECT_EQ(f.depData.getDate(), DateTime::fromParts(2026, 12, 18));
}

// One row with 01/12/2026, loaded before the edit is linked, so the edit has a current record from
// the start.
struct DBDateFixture : FormFixture {
  ClientDataSet cds{"cdsDelivery"};
  DataSource dts{"dtsDelivery"};
  TDBDateEditPlus& depDtEmisDel = form.add<TDBDateEditPlus>("depDtEmisDel");
  forms::Edit& edtOutro = form.add<forms::Edit>("edtOutro");
  DBDateFixture() {
    DataPacket p;
    p.fields.push_back(FieldDef{"DTEMISDEL", FieldType::DateTime, 0, false, {}});
    PacketRow row;
    row.values.emplace_back(DateTime::fromParts(2026, 12, 1));
    p.rows.push_back(row);
    cds.loadPacket(p);
    dts.setDataSet(&cds);
    depDtEmisDel.setDataSource(&dts);
    depDtEmisDel.setDataField("DTEMISDEL");
  }
  // The data source is a member and the form belongs to the base, so the source is destroyed
  // first. Unlinking here keeps the edit from pointing to a source that is gone.
  ~DBDateFixture() { depDtEmisDel.setDataSource(nullptr); }
};

TEST(TDBDateEditPlus, SetDateWritesTheFieldInEditState) {
  DBDateFixture f;
  EXPECT_EQ(f.depDtEmisDel.getDate(), DateTime::fromParts(2026, 12, 1));
  f.depDtEmisDel.setDate(DateTime::fromParts(2026, 12, 18));
  // Setting the date opens the edit by itself but does not post it: the record stays in Edit state
  // for the caller to post or cancel.
  EXPECT_EQ(f.cds.state(), DataSetState::Edit);
  EXPECT_EQ(f.cds.fieldByName("DTEMISDEL").asDateTime(), DateTime::fromParts(2026, 12, 18));
  // No date is stored as null, not as a zero date.
  f.depDtEmisDel.setDate(std::nullopt);
  EXPECT_TRUE(f.cds.fieldByName("DTEMISDEL").isNull());
}

TEST(TDBDateEditPlus, ABadTypedDateIsRefusedBeforeItReachesTheField) {
  DBDateFixture f;
  f.depDtEmisDel.setFocus();
  // The edit already shows the record's date, so it is emptied before the new digits are typed.
  ASSERT_TRUE(f.user.clear("depDtEmisDel"));
  ASSERT_TRUE(f.user.typeText("depDtEmisDel", "31022026"));
  EXPECT_FALSE(f.user.focus("edtOutro"));
  EXPECT_EQ(f.form.focused(), &f.depDtEmisDel);
  EXPECT_EQ(f.dialogs.messageTexts(), std::vector<std::string>{"'31/02/2026' não é uma data válida."});
  // The field still holds the loaded 1 December: the refused text stayed in the edit.
  EXPECT_EQ(f.cds.fieldByName("DTEMISDEL").asDateTime(), DateTime::fromParts(2026, 12, 1));
}

TEST(DBPict, KindZeroIsTheLoginsServiceCodePicture) {
  login() = LoginValues{};
  login().serviceCodePicture = "9.99.99.999;0;_";
  EXPECT_EQ(DBPict(0), "9.99.99.999;0;_");
  // Any kind without a picture is a caller's mistake and throws; 1 stands for those here.
  EXPECT_THROW(DBPict(1), std::invalid_argument);
  login() = LoginValues{};
}

TEST(LoginValues, TheAccessorsReadTheCurrentLogin) {
  // Filled by position, so inserting or reordering a member of LoginValues shifts these values and
  // has to be followed here.
  login() = LoginValues{"0042", "Maria", "0001", true, "10.0.0.5", 4250, "", "reports"};
  EXPECT_EQ(Operador(), "0042");
  EXPECT_EQ(NomeOperador(), "Maria");
  EXPECT_EQ(FiliProc(), "0001");
  EXPECT_TRUE(ModuFili());
  EXPECT_EQ(WebURL(), "10.0.0.5");
  EXPECT_EQ(WebPort(), 4250);
  login() = LoginValues{};
}

TEST(TFormatPanel, SetChildEnabledReachesEveryButtonAndActionsGoToTheBoundEditor) {
  FormFixture f;
  auto& fpn = f.form.add<TFormatPanel>("fpnObsDelivery");
  auto& editor = f.form.add<forms::DBRichEdit>("dbrObsDelivery");
  EXPECT_EQ(fpn.controls().size(), 14u);
  EXPECT_FALSE(fpn.controls().front()->visible());  // cut is not offered
  EXPECT_EQ(fpn.controls().front()->hint(), "Recortar");
  EXPECT_EQ(fpn.controls().back()->hint(), "Cores");
  SetChildEnabled(fpn, false);
  // The loop covers the hidden button too, so a control's visibility does not exempt it from the
  // switch.
  for (auto* c : fpn.controls()) EXPECT_FALSE(c->enabled()) << c->name();
  SetChildEnabled(fpn, true);

  std::vector<FormatAction> applied;
  fpn.onAction = [&](forms::DBRichEdit& e, FormatAction a) {
    // The action carries the editor it is meant for; it must be the very object bound with
    // SetRichEdit.
    EXPECT_EQ(&e, &editor);
    applied.push_back(a);
  };
  f.form.get<forms::SpeedButton>("sbtNegrito").click();  // no editor yet: nothing
  fpn.SetRichEdit(&editor);
  f.form.get<forms::SpeedButton>("sbtNegrito").click();
  // Two clicks but one entry: the click made before the editor was bound is dropped, not kept for
  // later.
  EXPECT_EQ(applied, std::vector<FormatAction>{FormatAction::Bold});
}

}  // namespace
}  // namespace dlv::house
