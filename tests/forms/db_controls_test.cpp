/*
 * Drives data-aware controls through simulated user input and checks how they and a ClientDataSet
 * affect each other. A DataSource links the two: the record's values flow to the controls, and
 * typing puts the data set into edit state. The typed text waits in the control until it is left
 * or the record is posted, and only then reaches the field. Data set and source must outlive the
 * controls linked to them, which the fixtures ensure by member order and the screen class by
 * releasing its controls early.
 */
#include <gtest/gtest.h>

#include "core/abort.h"
#include "core/date_time.h"
#include "forms/db_controls.h"
#include "forms/grid.h"
#include "forms_fixture.h"

namespace dlv::forms {
namespace {

// The data set and its source outlive the form whose controls link to them.
struct DbForm {
  ClientDataSet cds{"cdsDelivery"};
  DataSource dts{"dtsDelivery"};
  // Declared after the data set and the source, so it is destroyed before them; members go in
  // reverse order.
  test::FormFixture f;
  DBEdit& dbeObs = f.form.add<DBEdit>("dbeObs");
  DBEdit& dbeNumero = f.form.add<DBEdit>("dbeNumero");
  Edit& edtOther = f.form.add<Edit>("edtOther");
  DbForm() {
    // The field sizes, 10 for NUMERO and 20 for OBS, also limit what can be typed into the
    // editors.
    test::loadRows(cds, {{"NUMERO", 10}, {"OBS", 20}}, {{"1001", "primeira"}, {"1002", "segunda"}});
    dts.setDataSet(&cds);
    dbeObs.setDataSource(&dts);
    dbeObs.setDataField("OBS");
    dbeNumero.setDataSource(&dts);
    dbeNumero.setDataField("NUMERO");
  }
};

TEST(DBEdit, ShowsTheFieldAndFollowsTheCurrentRecord) {
  DbForm t;
  EXPECT_EQ(t.dbeObs.text(), "primeira");
  t.cds.next();
  EXPECT_EQ(t.dbeObs.text(), "segunda");
  EXPECT_EQ(t.dbeNumero.text(), "1002");
}

TEST(DBEdit, FirstKeystrokePutsTheDataSetIntoEditState) {
  DbForm t;
  t.f.user.focus("dbeObs");
  // Focus alone does not start an edit; the keystroke does.
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  t.f.user.key("dbeObs", "Backspace");
  EXPECT_EQ(t.cds.state(), DataSetState::Edit);
  EXPECT_EQ(t.dbeObs.text(), "primeir");
  EXPECT_EQ(t.cds.fieldByName("OBS").asString(), "primeira");  // not written yet
}

TEST(DBEdit, TextReachesTheFieldWhenLeft) {
  DbForm t;
  std::vector<std::string> changes;
  // Collects a note per write to the field, which shows that the text arrives once and whole, not
  // letter by letter.
  t.cds.fieldByName("OBS").onChange = [&](Field& fld) { changes.push_back(fld.asString()); };
  t.f.user.focus("dbeObs");
  t.f.user.clear("dbeObs");
  t.f.user.typeText("dbeObs", "nova");
  EXPECT_TRUE(changes.empty());
  t.f.user.focus("edtOther");
  EXPECT_EQ(changes, std::vector<std::string>{"nova"});
  // Leaving the editor writes the field but does not post the record.
  EXPECT_EQ(t.cds.state(), DataSetState::Edit);
}

TEST(DBEdit, TextReachesTheFieldWhenTheRecordIsPosted) {
  DbForm t;
  t.f.user.focus("dbeObs");
  t.f.user.typeText("dbeObs", "!");
  // Posting must first fetch the text still waiting in the focused editor, or the "!" would be
  // lost.
  t.cds.post();  // the focus is still in the editor
  EXPECT_EQ(t.cds.fieldByName("OBS").asString(), "primeira!");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_EQ(t.cds.changeCount(), 1);
}

TEST(DBEdit, MovingToAnotherRecordPostsTheTypedText) {
  DbForm t;
  t.f.user.focus("dbeObs");
  t.f.user.typeText("dbeObs", "?");
  // Moving on posts the open edit, including text not yet written to the field. Going back to the
  // first record shows that it was kept.
  t.cds.next();
  EXPECT_EQ(t.dbeObs.text(), "segunda");
  t.cds.first();
  EXPECT_EQ(t.cds.fieldByName("OBS").asString(), "primeira?");
}

TEST(DBEdit, RefusedEditKeepsTheTextAndTheState) {
  DbForm t;
  // An abort in beforeEdit keeps the data set in Browse. The key is then refused, so the editor
  // never shows text that could not be stored, and being silent the abort opens no dialog.
  t.cds.beforeEdit = [](ClientDataSet&) { abortSilently(); };
  t.f.user.focus("dbeObs");
  EXPECT_FALSE(t.f.user.typeText("dbeObs", "x"));
  EXPECT_EQ(t.dbeObs.text(), "primeira");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_TRUE(t.f.dialogs.log().empty());
}

TEST(DBEdit, EscapeGivesBackTheFieldsValue) {
  DbForm t;
  t.f.user.focus("dbeObs");
  t.f.user.typeText("dbeObs", "zz");
  // Escape drops the waiting text and clears the modified mark, so leaving the editor later has
  // nothing to write.
  t.f.user.key("dbeObs", "Escape");
  EXPECT_EQ(t.dbeObs.text(), "primeira");
  EXPECT_FALSE(t.dbeObs.modified());
}

TEST(DBEdit, FieldSizeLimitsTyping) {
  DbForm t;
  t.f.user.focus("dbeNumero");
  t.f.user.typeText("dbeNumero", "9999999");
  // NUMERO holds 10 characters: "1001" leaves room for six of the seven nines, and the last is
  // dropped.
  EXPECT_EQ(t.dbeNumero.text(), "1001999999");
}

TEST(DBEdit, TakesTheFieldsEditMask) {
  DbForm t;
  // The mask has four places and turns letters into capitals. Of "ab-cde" the hyphen fits no place
  // and is skipped, and "e" finds no place left, which gives ABCD.
  t.cds.fieldByName("NUMERO").editMask = ">aaaa;0; ";
  t.cds.next();  // shows the record again, now through the mask
  t.f.user.focus("dbeNumero");
  t.f.user.clear("dbeNumero");
  t.f.user.typeText("dbeNumero", "ab-cde");
  EXPECT_EQ(t.dbeNumero.text(), "ABCD");
  t.f.user.focus("edtOther");
  EXPECT_EQ(t.cds.fieldByName("NUMERO").asString(), "ABCD");
}

TEST(DBDateEdit, ShowsTheDateAndRefusesToBeLeftWithAnInvalidOne) {
  ClientDataSet cds;
  DataSource dts;
  test::FormFixture f;
  DataPacket p;
  // Built by hand because the field has to be a real DateTime, where loadRows above is given plain
  // texts.
  p.fields.push_back(FieldDef{"DTEMISDEL", FieldType::DateTime, 0, false, {}});
  PacketRow r;
  r.values.emplace_back(DateTime::fromParts(2026, 12, 18));
  p.rows.push_back(r);
  cds.loadPacket(p);
  dts.setDataSet(&cds);
  auto& dep = f.form.add<DBDateEdit>("depDtEmisDel");
  // Gives the focus somewhere to go; without a second control, leaving the date could not be
  // tried.
  f.form.add<Edit>("edtOther");
  dep.setDataSource(&dts);
  dep.setDataField("DTEMISDEL");
  EXPECT_EQ(dep.text(), "18/12/2026");
  f.user.focus("depDtEmisDel");
  f.user.clear("depDtEmisDel");
  // The digits fill the date places, giving 32/12/2026. There is no day 32, so the editor keeps
  // the focus and the field keeps 18/12/2026.
  f.user.typeText("depDtEmisDel", "32122026");
  EXPECT_FALSE(f.user.focus("edtOther"));
  EXPECT_EQ(f.form.focused(), &dep);
  EXPECT_EQ(cds.fieldByName("DTEMISDEL").asDateTime(), DateTime::fromParts(2026, 12, 18));
  f.user.clear("depDtEmisDel");
  // Typing the slashes as well gives the same kind of result as digits alone, and a valid date
  // lets the focus go.
  f.user.typeText("depDtEmisDel", "20/12/2026");
  EXPECT_TRUE(f.user.focus("edtOther"));
  EXPECT_EQ(cds.fieldByName("DTEMISDEL").asDateTime(), DateTime::fromParts(2026, 12, 20));
}

TEST(DBText, ShowsTheDisplayTextOfItsField) {
  DbForm t;
  auto& dbt = t.f.form.add<DBText>("dbtNome");
  dbt.setDataSource(&t.dts);
  dbt.setDataField("NUMERO");
  // Attached after the label was linked, yet the label's text already includes it without a move
  // to another record.
  t.cds.fieldByName("NUMERO").onGetText = [](Field& fld, std::string& text, bool) {
    text = fld.asString() + " - Nacional";
  };
  EXPECT_EQ(dbt.text(), "1001 - Nacional");
}

TEST(DBNavigator, ButtonsFollowPositionAndState) {
  DbForm t;
  auto& nav = t.f.form.add<DBNavigator>("dbnPadrao");
  nav.setDataSource(&t.dts);
  // On the first of two records there is nothing before it, and in Browse state there is nothing
  // to post.
  EXPECT_FALSE(nav.buttonEnabled(NavButton::Prior));
  EXPECT_TRUE(nav.buttonEnabled(NavButton::Next));
  EXPECT_FALSE(nav.buttonEnabled(NavButton::Post));
  EXPECT_TRUE(t.f.user.click("dbnPadrao.Next"));
  EXPECT_EQ(t.cds.recNo(), 2);
  // The harness refuses a disabled button with an error instead of ignoring the click.
  EXPECT_THROW(t.f.user.click("dbnPadrao.Post"), HarnessError);
  t.cds.edit();
  EXPECT_TRUE(nav.buttonEnabled(NavButton::Post));
  EXPECT_FALSE(nav.buttonEnabled(NavButton::Edit));
}

TEST(DBNavigator, MovingPostsAModifiedRecordAndCancelsAnUntouchedInsert) {
  DbForm t;
  auto& nav = t.f.form.add<DBNavigator>("dbnPadrao");
  nav.setDataSource(&t.dts);
  t.f.user.focus("dbeObs");
  t.f.user.typeText("dbeObs", "+");
  // The "+" is still only in the editor; moving with the navigator writes and posts it.
  t.f.user.click("dbnPadrao.Next");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  t.cds.first();
  EXPECT_EQ(t.cds.fieldByName("OBS").asString(), "primeira+");

  // Nothing is typed into the new record, so moving away discards it and the count stays at 2.
  t.f.user.click("dbnPadrao.Insert");
  EXPECT_EQ(t.cds.state(), DataSetState::Insert);
  t.f.user.click("dbnPadrao.First");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_EQ(t.cds.recordCount(), 2);
}

TEST(DBNavigator, DeleteAsksFirst) {
  DbForm t;
  auto& nav = t.f.form.add<DBNavigator>("dbnPadrao");
  nav.setDataSource(&t.dts);
  // The answer is queued before the click, because the question is asked and answered while the
  // click runs.
  t.f.dialogs.queueAnswer("cancelar");
  t.f.user.click("dbnPadrao.Delete");
  EXPECT_EQ(t.f.dialogs.log().back().buttons, (std::vector<std::string>{"OK", "Cancelar"}));
  EXPECT_EQ(t.cds.recordCount(), 2);
  t.f.dialogs.queueAnswer("ok");
  t.f.user.click("dbnPadrao.Delete");
  EXPECT_EQ(t.cds.recordCount(), 1);
}

// Like DbForm, but with a single blob field holding rich text. The data set and the source again
// come before the form so that they outlive its controls.
struct RichForm {
  ClientDataSet cds{"cdsDelivery"};
  DataSource dts;
  test::FormFixture f;
  DBRichEdit& dbr = f.form.add<DBRichEdit>("dbrObsDelivery");
  Edit& edtOther = f.form.add<Edit>("edtOther");
  RichForm() {
    DataPacket p;
    p.fields.push_back(FieldDef{"TXOBSDEL", FieldType::Blob, 0, false, {}});
    PacketRow r;
    r.values.emplace_back(
        std::string("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Linha um\\par Linha dois\\par }"));
    p.rows.push_back(r);
    cds.loadPacket(p);
    dts.setDataSet(&cds);
    dbr.setDataSource(&dts);
    dbr.setDataField("TXOBSDEL");
  }
};

TEST(DBRichEdit, ShowsPlainTextAndLinesOfTheRichField) {
  RichForm t;
  // The text ends with a paragraph mark, which closes the second line and does not add an empty
  // third one.
  EXPECT_EQ(t.dbr.lines(), (std::vector<std::string>{"Linha um", "Linha dois"}));
  EXPECT_NE(t.dbr.richText().find("\\rtf1"), std::string::npos);
}

TEST(DBRichEdit, TypingEditsAndLeavingWritesTheField) {
  RichForm t;
  t.f.user.focus("dbrObsDelivery");
  // Typing starts at the end of the last line, so the "!" follows "dois".
  t.f.user.typeText("dbrObsDelivery", "!");
  EXPECT_EQ(t.cds.state(), DataSetState::Edit);
  t.f.user.focus("edtOther");
  t.cds.post();
  EXPECT_EQ(t.dbr.plainText(), "Linha um\nLinha dois!");
  // The field holds the rich text, not the plain one, so only a piece of it is searched for.
  EXPECT_NE(t.cds.fieldByName("TXOBSDEL").asString().find("dois!"), std::string::npos);
}

TEST(DBRichEdit, TypingKeepsTheFormatOfTheTextBeforeIt) {
  ClientDataSet cds;
  DataSource dts;
  test::FormFixture f;
  DataPacket p;
  p.fields.push_back(FieldDef{"TXOBSDEL", FieldType::Blob, 0, false, {}});
  PacketRow r;
  r.values.emplace_back(std::string("{\\rtf1\\ansi {\\b Negrito}}"));
  p.rows.push_back(r);
  cds.loadPacket(p);
  dts.setDataSet(&cds);
  auto& dbr = f.form.add<DBRichEdit>("dbr");
  dbr.setDataSource(&dts);
  dbr.setDataField("TXOBSDEL");
  // Kept to compare with after the cancel: the exact stored text has to come back, not an
  // equivalent one written anew.
  const std::string stored = dbr.richText();
  f.user.focus("dbr");
  f.user.typeText("dbr", "s");
  ASSERT_FALSE(dbr.document().paragraphs.empty());
  // A reference into the document, so it is read only before the next key changes the paragraphs.
  // The typed "s" joins the bold run instead of starting a plain one.
  const auto& run = dbr.document().paragraphs.back().runs.back();
  EXPECT_EQ(run.text, "Negritos");
  EXPECT_TRUE(run.format.bold);
  f.user.key("dbr", "Enter");
  f.user.typeText("dbr", "x");
  EXPECT_EQ(dbr.lines(), (std::vector<std::string>{"Negritos", "x"}));
  f.user.key("dbr", "Escape");  // the rich editor keeps Escape (no cancel button here anyway)
  cds.cancel();
  EXPECT_EQ(dbr.richText(), stored);  // cancelling shows the stored text again, untouched
  EXPECT_EQ(dbr.plainText(), "Negrito");
}

// A screen keeping its data sets as members releases its controls first.
class ScreenWithMembers : public Form {
 public:
  // The data set is filled and linked before the controls are added, so they find their field when
  // they are connected.
  explicit ScreenWithMembers(Dialogs& d) : Form(d) {
    test::loadRows(cds, {{"NUMERO", 10}}, {{"1"}});
    dts.setDataSet(&cds);
    auto& dbe = add<DBEdit>("dbeNumero");
    dbe.setDataSource(&dts);
    dbe.setDataField("NUMERO");
    auto& grid = add<DBGrid>("dbgDelivery");
    grid.setDataSource(&dts);
    grid.addColumn("NUMERO");
  }
  // The data set and the source are members of this class, so they are destroyed before the Form
  // base, which owns the controls. Releasing the controls here, while the members are still alive,
  // keeps them from holding links to destroyed objects.
  ~ScreenWithMembers() override { releaseComponents(); }
  ClientDataSet cds;
  DataSource dts;
};

TEST(DataAwareControls, ScreenMembersOutliveTheControls) {
  ScriptedDialogs d;
  auto screen = std::make_unique<ScreenWithMembers>(d);
  screen->show();
  // The focus is inside a linked editor when the screen is destroyed, so the release also has to
  // cope with an active control.
  UserInput(*screen).focus("dbeNumero");
  EXPECT_EQ(screen->get<DBEdit>("dbeNumero").text(), "1");
  screen.reset();  // under the address sanitizer a link outliving its source would show here
}

// Visiting the editor must not write the rich text back: even the same words written anew would
// count as a change to the record.
TEST(DBRichEdit, BrowsingWithoutTypingWritesNothing) {
  RichForm t;
  t.f.user.focus("dbrObsDelivery");
  t.f.user.focus("edtOther");
  EXPECT_EQ(t.cds.state(), DataSetState::Browse);
  EXPECT_EQ(t.cds.changeCount(), 0);
}

}  // namespace
}  // namespace dlv::forms
