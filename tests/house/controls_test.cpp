/*
 * Drives the house controls through simulated user input and checks what a screen built on them
 * would notice: where the focus is, which event steps ran, which messages appeared and which
 * commands were sent. The fixtures extend a common form fixture with the controls under test, and
 * log events or commands in order so that tests can compare whole sequences. The date tests cover
 * a plain edit and one bound to a data set; the panel tests follow a tool from the click to the
 * command it sends for its editor. The login values are shared by the process, so the tests that
 * change them put them back to their defaults.
 */
#include "house/controls.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <stdexcept>

#include "forms/buttons.h"
#include "forms/forms_error.h"
#include "house/login.h"
#include "house_fixture.h"

namespace dlv::house {
namespace {

using test::FormFixture;
using test::Kind;
using test::kinds;
using test::loadRows;

// Positions count from zero in the order the columns were added. An unknown field gives -1 rather
// than an exception, so a caller has to test the result before using it as an index.
TEST(IndiceCol, FindsTheColumnOfAFieldOrMinusOne) {
  FormFixture f;
  auto& grid = f.form.add<forms::DBGrid>("dbgServDelivery");
  grid.addColumn("CDARVSERV");
  grid.addColumn("SGAGRDEDE");
  grid.addColumn("QTSERFATSP");
  EXPECT_EQ(IndiceCol(grid, "CDARVSERV"), 0);
  EXPECT_EQ(IndiceCol(grid, "QTSERFATSP"), 2);
  EXPECT_EQ(IndiceCol(grid, "NAOHA"), -1);
}

// Both handlers write to the journal, so a test sees whether they ran and in which order. The
// focus starts in the date, which makes a move to medSgCia an exit from it.
struct DateFixture : FormFixture {
  TDateEditPlus& depData = form.add<TDateEditPlus>("depData");
  forms::Edit& medSgCia = form.add<forms::Edit>("medSgCia");
  DateFixture() {
    depData.onExit = [this](forms::Control&) { journal.push_back("exit"); };
    medSgCia.onEnter = [this](forms::Control&) { journal.push_back("enter"); };
    depData.setFocus();
  }
};

// The control checks the date before the screen's own onExit step, so that step never sees an
// impossible date. The digits 31022026 are shown as 31/02/2026, and the message quotes them in
// that form.
TEST(TDateEditPlus, LeavingWithADateThatDoesNotExistIsRefusedAndKeepsTheFocus) {
  DateFixture f;
  ASSERT_TRUE(f.user.typeText("depData", "31022026"));
  EXPECT_FALSE(f.user.focus("medSgCia"));
  EXPECT_EQ(f.form.focused(), &f.depData);
  EXPECT_TRUE(f.journal.empty());  // neither the screen's exit step nor the next enter step ran
  ASSERT_EQ(kinds(f.dialogs), std::vector<Kind>{Kind::Message});
  EXPECT_EQ(f.dialogs.log()[0].messageKind, forms::MessageKind::Error);
  EXPECT_EQ(f.dialogs.log()[0].text, "'31/02/2026' não é uma data válida.");
}

TEST(TDateEditPlus, AValidOrEmptyDatePasses) {
  for (const char* typed : {"28022026", ""}) {
    // A new fixture for each case, so the journal and the dialog log start empty.
    DateFixture f;
    // The empty case types nothing and leaves the edit as it was built: no date at all is accepted
    // on exit, unlike a wrong one.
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
  // An empty edit yields no date rather than some default day.
  EXPECT_FALSE(f.depData.getDate());
  f.depData.setDate(DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(f.depData.text(), "18/12/2026");
  EXPECT_EQ(f.depData.getDate(), DateTime::fromParts(2026, 12, 18));
}

// A bound date edit over a data set with one row, whose date is 1 December 2026. Tests compare
// against that day to tell whether the field was touched.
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
  // The data source and data set are destroyed before the form in the base class, which holds the
  // control. Unhooking it here keeps the control from pointing at a source that is gone.
  ~DBDateFixture() { depDtEmisDel.setDataSource(nullptr); }
};

// The test never calls edit() on the data set: setDate() brings it into edit state by itself
// before writing. Setting no date stores null in the field.
TEST(TDBDateEditPlus, SetDateWritesTheFieldInEditState) {
  DBDateFixture f;
  EXPECT_EQ(f.depDtEmisDel.getDate(), DateTime::fromParts(2026, 12, 1));
  f.depDtEmisDel.setDate(DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(f.cds.state(), DataSetState::Edit);
  EXPECT_EQ(f.cds.fieldByName("DTEMISDEL").asDateTime(), DateTime::fromParts(2026, 12, 18));
  f.depDtEmisDel.setDate(std::nullopt);
  EXPECT_TRUE(f.cds.fieldByName("DTEMISDEL").isNull());
}

TEST(TDBDateEditPlus, ABadTypedDateIsRefusedBeforeItReachesTheField) {
  DBDateFixture f;
  f.depDtEmisDel.setFocus();
  // The control already shows 01/12/2026 from the record, so it is emptied before the new digits
  // go in.
  ASSERT_TRUE(f.user.clear("depDtEmisDel"));
  ASSERT_TRUE(f.user.typeText("depDtEmisDel", "31022026"));
  EXPECT_FALSE(f.user.focus("edtOutro"));
  EXPECT_EQ(f.form.focused(), &f.depDtEmisDel);
  EXPECT_EQ(f.dialogs.messageTexts(), std::vector<std::string>{"'31/02/2026' não é uma data válida."});
  // The refusal comes before the write: the record still holds 1 December, not null or a
  // rolled-over day in March.
  EXPECT_EQ(f.cds.fieldByName("DTEMISDEL").asDateTime(), DateTime::fromParts(2026, 12, 1));
}

// A valid date shows in its colour with its week day as the hint; a half-typed one in the usual
// colour and without a hint.
TEST(TDBDateEditPlus, AValidDateShowsItsColourAndWeekDay) {
  DBDateFixture f;
  f.depDtEmisDel.validDateColor = forms::clBlue;
  // The names start at Sunday. 18 December 2026 is a Friday, so the hint is the sixth name,
  // "Sexta".
  f.depDtEmisDel.dayNames = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
  f.depDtEmisDel.setDate(DateTime::fromParts(2026, 12, 18));
  EXPECT_EQ(f.depDtEmisDel.fontColor(), forms::clBlue);
  EXPECT_EQ(f.depDtEmisDel.hint(), "Sexta");
  f.depDtEmisDel.setFocus();
  ASSERT_TRUE(f.user.clear("depDtEmisDel"));
  // Day and month alone are not yet a date, so the colour and hint set for the 18th must go away
  // again.
  ASSERT_TRUE(f.user.typeText("depDtEmisDel", "2012"));
  EXPECT_EQ(f.depDtEmisDel.fontColor(), forms::clWindowText);
  EXPECT_EQ(f.depDtEmisDel.hint(), "");
  // Typing goes on where it stopped: 2012 and then 2026 make 20/12/2026, a Sunday, which takes the
  // first name.
  ASSERT_TRUE(f.user.typeText("depDtEmisDel", "2026"));
  EXPECT_EQ(f.depDtEmisDel.fontColor(), forms::clBlue);
  EXPECT_EQ(f.depDtEmisDel.hint(), "Domingo");
}

TEST(DBPict, KindZeroIsTheLoginsServiceCodePicture) {
  login() = LoginValues{};
  login().serviceCodePicture = "9.99.99.999;0;_";
  EXPECT_EQ(DBPict(0), "9.99.99.999;0;_");
  // A kind other than the one known here is refused with an exception, not answered with an empty
  // picture.
  EXPECT_THROW(DBPict(1), std::invalid_argument);
  login() = LoginValues{};
}

TEST(LoginValues, TheAccessorsReadTheCurrentLogin) {
  // The values are given by position, so this line must follow the order in which LoginValues
  // declares its members.
  login() = LoginValues{"0042", "Maria", "0001", true, "10.0.0.5", 4250, "", "reports"};
  EXPECT_EQ(Operador(), "0042");
  EXPECT_EQ(NomeOperador(), "Maria");
  EXPECT_EQ(FiliProc(), "0001");
  EXPECT_TRUE(ModuFili());
  EXPECT_EQ(WebURL(), "10.0.0.5");
  EXPECT_EQ(WebPort(), 4250);
  login() = LoginValues{};
}

// Joins a format panel to an editor and collects the commands the panel sends. The handler also
// checks that each command names this editor. The focus is put in the editor last, so tests can
// tell whether using a tool took it away.
struct PanelFixture : FormFixture {
  TFormatPanel& fpn = form.add<TFormatPanel>("fpnObsDelivery");
  forms::DBRichEdit& editor = form.add<forms::DBRichEdit>("dbrObsDelivery");
  std::vector<FormatCommand> commands;
  PanelFixture() {
    fpn.onAction = [this](forms::DBRichEdit& e, const FormatCommand& c) {
      EXPECT_EQ(&e, &editor);
      commands.push_back(c);
    };
    fpn.SetRichEdit(&editor);
    user.focus("dbrObsDelivery");
  }
};

// The table fixes the panel's tools from left to right, so a tool added, removed or moved in the
// panel needs the same change here.
TEST(TFormatPanel, ItsToolsInOrderWithTheirHintsCaptionsAndActions) {
  struct Tool {
    const char* name;
    const char* hint;
    const char* caption;
    FormatAction action;
  };
  const Tool expected[] = {
      {"sbtRecortar", "Recortar", "", FormatAction::Cut},
      {"sbtCopiar", "Copiar", "", FormatAction::Copy},
      {"sbtColar", "Colar", "", FormatAction::Paste},
      {"sbtVoltar", "Voltar", "", FormatAction::Undo},
      {"cbbFonte", "Fonte", "", FormatAction::FontName},
      {"cbbTamanho", "Tamanho", "", FormatAction::FontSize},
      {"sbtNegrito", "Negrito", "N", FormatAction::Bold},
      {"sbtItalico", "It\xC3\xA1lico", "I", FormatAction::Italic},
      {"sbtSublinhado", "Sublinhado", "S", FormatAction::Underline},
      {"sbtEsquerda", "Alinhar \xC3\xA0 esquerda", "", FormatAction::AlignLeft},
      {"sbtCentro", "Alinhar centralizado", "", FormatAction::AlignCenter},
      {"sbtDireita", "Alinhar \xC3\xA0 direita", "", FormatAction::AlignRight},
      {"sbtNumerador", "Numerador", "", FormatAction::Bullets},
      {"sbtCores", "Cores", "", FormatAction::Color},
  };
  PanelFixture f;
  const auto tools = f.fpn.controls();
  // Has to stop the test on a mismatch, because the loop uses the panel's index to read the table
  // and would run past its end.
  ASSERT_EQ(tools.size(), std::size(expected));
  for (std::size_t i = 0; i < tools.size(); ++i) {
    const forms::Control& tool = *tools[i];
    const Tool& e = expected[i];
    EXPECT_EQ(tool.name(), e.name);
    EXPECT_EQ(tool.hint(), e.hint) << e.name;
    EXPECT_EQ(f.fpn.actionOf(tool), e.action) << e.name;
    EXPECT_EQ(tool.visible(), e.action != FormatAction::Cut) << e.name;  // cut is not offered
    // Font and size are boxes that accept typed text; the other tools are speed buttons, and just
    // those have their captions compared.
    const bool box = e.action == FormatAction::FontName || e.action == FormatAction::FontSize;
    if (box) {
      const auto* formatBox = dynamic_cast<const FormatBox*>(&tool);
      ASSERT_NE(formatBox, nullptr) << e.name;
      EXPECT_EQ(formatBox->style(), forms::ComboStyle::DropDown);
    } else {
      ASSERT_NE(dynamic_cast<const forms::SpeedButton*>(&tool), nullptr) << e.name;
      EXPECT_EQ(tool.caption(), e.caption) << e.name;
    }
  }
  EXPECT_EQ(f.form.get<FormatBox>("cbbTamanho").items(),
            (std::vector<std::string>{"8", "9", "10", "11", "12", "14", "16", "18", "20", "22", "24", "26",
                                      "28", "36", "48", "72"}));
  // A control that is not one of the panel's tools has no action; the editor serves as the
  // example.
  EXPECT_EQ(f.fpn.actionOf(f.editor), std::nullopt);

  SetChildEnabled(f.fpn, false);
  for (auto* c : f.fpn.controls()) EXPECT_FALSE(c->enabled()) << c->name();
}

// The box starts without fonts, because the families are handed in through setFontNames(). Text
// set earlier survives the new list and is then matched against it: "Arial" ends up as item 0.
TEST(TFormatPanel, TheFontBoxTakesThePlatformsFamiliesAndKeepsItsText) {
  PanelFixture f;
  auto& fonte = f.form.get<FormatBox>("cbbFonte");
  EXPECT_EQ(fonte.itemCount(), 0);
  fonte.setText("Arial");
  f.fpn.setFontNames({"Arial", "DejaVu Sans"});
  EXPECT_EQ(fonte.items(), (std::vector<std::string>{"Arial", "DejaVu Sans"}));
  EXPECT_EQ(fonte.text(), "Arial");
  EXPECT_EQ(fonte.itemIndex(), 0);
}

// The size box reads what the user typed or picked as points.
struct SizeCase {
  const char* typed;
  std::optional<double> points;  // none: no command
};

class TFormatPanelSize : public testing::TestWithParam<SizeCase> {};

TEST_P(TFormatPanelSize, TheSizeBoxAsksForTheSizeTypedOrNothing) {
  const SizeCase& c = GetParam();
  PanelFixture f;
  EXPECT_TRUE(f.user.choose("cbbTamanho", c.typed));
  if (c.points) {
    ASSERT_EQ(f.commands.size(), 1u);
    EXPECT_EQ(f.commands[0].action, FormatAction::FontSize);
    EXPECT_DOUBLE_EQ(f.commands[0].points, *c.points);
  } else {
    // The streamed value is evaluated only when the check fails, so commands[0] is not read while
    // the list is empty.
    EXPECT_TRUE(f.commands.empty()) << f.commands[0].points;
  }
  EXPECT_EQ(f.form.focused(), &f.editor);  // the box takes no focus: the editor keeps it
}

// Comma and point both work as the decimal sign, so "10,5" and "10.5" give 10.5. Zero, negative
// numbers, text without a number and more than one separator ("1,2,3") send no command.
INSTANTIATE_TEST_SUITE_P(Typed, TFormatPanelSize,
                         testing::Values(SizeCase{"10,5", 10.5}, SizeCase{"10.5", 10.5}, SizeCase{"12", 12.0},
                                         SizeCase{"72", 72.0}, SizeCase{"abc", std::nullopt},
                                         SizeCase{"0", std::nullopt}, SizeCase{"-3", std::nullopt},
                                         SizeCase{"1,2,3", std::nullopt}, SizeCase{",", std::nullopt},
                                         SizeCase{"", std::nullopt}));

// Two choices but one command: the empty text is accepted by the box and sends nothing.
TEST(TFormatPanel, TheFontBoxAsksForTheFamilyAndAnEmptyBoxForNothing) {
  PanelFixture f;
  EXPECT_TRUE(f.user.choose("cbbFonte", "DejaVu Sans"));
  EXPECT_TRUE(f.user.choose("cbbFonte", ""));
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_EQ(f.commands[0].action, FormatAction::FontName);
  EXPECT_EQ(f.commands[0].fontName, "DejaVu Sans");
  EXPECT_EQ(f.form.focused(), &f.editor);
}

TEST(TFormatPanel, AButtonAsksForItsActionAndLeavesTheFocusInTheEditor) {
  PanelFixture f;
  EXPECT_TRUE(f.user.click("sbtNegrito"));
  ASSERT_EQ(f.commands.size(), 1u);
  EXPECT_EQ(f.commands[0].action, FormatAction::Bold);
  EXPECT_EQ(f.form.focused(), &f.editor);
  // Clicking a hidden tool throws in the test harness instead of returning false, so a test cannot
  // use it by mistake.
  EXPECT_THROW(f.user.click("sbtRecortar"), forms::HarnessError);  // hidden
}

TEST(TFormatPanel, WithoutAnEditorOrWithoutOnActionNothingHappens) {
  PanelFixture f;
  f.fpn.SetRichEdit(nullptr);
  EXPECT_TRUE(f.user.click("sbtNegrito"));
  EXPECT_TRUE(f.user.choose("cbbTamanho", "12"));
  EXPECT_TRUE(f.commands.empty());
  // The editor is given back so that the missing handler alone is tested. No command can be
  // recorded any more; the check is that both inputs still succeed.
  f.fpn.SetRichEdit(&f.editor);
  f.fpn.onAction = nullptr;
  EXPECT_TRUE(f.user.click("sbtNegrito"));
  EXPECT_TRUE(f.user.choose("cbbFonte", "Arial"));
}

}  // namespace
}  // namespace dlv::house
