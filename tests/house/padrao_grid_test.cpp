/*
 * Drives a grid screen through scripted clicks and keys and checks that its buttons, menu items,
 * grid and data set stay in step. A screen derived from the base notes the steps it overrides; the
 * fixture shows it, loads two rows and links the data set to the screen's data source, after which
 * the state step decides which commands are enabled. Commands act on the data set, some after a
 * question, and the tests read its state, the dialog log and the journal.
 */
#include "house/padrao_grid.h"

#include <gtest/gtest.h>

#include "core/abort.h"
#include "forms/scripted_dialogs.h"
#include "forms/user_input.h"
#include "house_fixture.h"

namespace dlv::house {
namespace {

using test::Kind;
using test::kinds;
using test::loadRows;

// A screen of the test's own: one data set in the grid, steps that note themselves.
class TestScreen : public TfrmPadraoGrid {
 public:
  explicit TestScreen(forms::Dialogs& dialogs) : TfrmPadraoGrid(dialogs) {
    dbgPadrao.addColumn("NOME");
    dbgPadrao.addColumn("CODIGO");
  }
  // Members of a derived class are destroyed before those of its base, so cds goes while
  // dtsPadrao, a base member, still exists. Cutting the link here keeps the data source from
  // pointing to a destroyed data set.
  ~TestScreen() override { dtsPadrao.setDataSet(nullptr); }

  // The note is made before the base step runs, so the journal holds the attempt even if that step
  // throws.
  void sbtIncluirClick() override {
    journal.push_back("incluir");
    TfrmPadraoGrid::sbtIncluirClick();
  }
  // Counts after the base step has returned, so stateSteps is the number of finished state steps.
  void dtsPadraoStateChange() override {
    TfrmPadraoGrid::dtsPadraoStateChange();
    ++stateSteps;
  }

  ClientDataSet cds{"cdsTeste"};
  std::vector<std::string> journal;
  int stateSteps = 0;
};

// The order of members matters: the screen holds on to the dialogs and user refers to the screen,
// so they are built in this order and destroyed in reverse.
struct ScreenFixture {
  forms::ScriptedDialogs dialogs;
  std::unique_ptr<TestScreen> screen = createForm<TestScreen>(dialogs);
  forms::UserInput user{*screen};
  ScreenFixture() {
    screen->show();
    // Bia, with code 2, is loaded before Ana, with code 1, so load order and order by CODIGO
    // differ. The ordering test needs that difference, and others rely on Bia being the current
    // row at the start.
    loadRows(screen->cds, {"NOME", "CODIGO"}, {{"Bia", "2"}, {"Ana", "1"}});
    screen->dtsPadrao.setDataSet(&screen->cds);
  }
  // The enabled states of the commands (buttons | menu twins): include, change, delete,
  // confirm, cancel, refresh.
  std::string commands() const {
    const TfrmPadraoGrid& s = *screen;
    // Reads as six digits for the buttons, a bar and six for the menu twins. "111001|111001" means
    // include, change, delete and refresh are enabled, confirm and cancel are not.
    std::string out;
    for (const forms::SpeedButton* b :
         {&s.sbtIncluir, &s.sbtAlterar, &s.sbtExcluir, &s.sbtConfirmar, &s.sbtCancelar, &s.sbtVerificar})
      out += b->enabled() ? '1' : '0';
    out += '|';
    for (const forms::MenuItem* m :
         {&s.mnuIncluir, &s.mnuAlterar, &s.mnuExcluir, &s.mnuConfirmar, &s.mnuCancelar, &s.mnuVerificar})
      out += m->enabled() ? '1' : '0';
    return out;
  }
};

TEST(TfrmPadraoGrid, TheHelpButtonAndF1OpenTheFormsHelpAtItsContext) {
  ScreenFixture f;
  f.screen->helpFile = "Ajuda.hlp";
  f.screen->helpContext = 4711;
  EXPECT_TRUE(f.user.click("sbtAjuda"));
  // The second request goes through the grid instead of the button, so the two log entries show
  // that both ways open the same file and context.
  f.user.focus("dbgPadrao");
  f.user.key("dbgPadrao", "F1");
  ASSERT_EQ(f.dialogs.log().size(), 2u);
  for (const auto& e : f.dialogs.log()) {
    EXPECT_EQ(e.kind, forms::ScriptedDialogs::Kind::Help);
    EXPECT_EQ(e.text, "Ajuda.hlp");
    EXPECT_EQ(e.helpContext, 4711);
  }
  // A form without a help context leaves F1 to the control.
  f.screen->helpContext = 0;
  f.user.key("dbgPadrao", "F1");
  EXPECT_EQ(f.dialogs.log().size(), 2u);
}

TEST(TfrmPadraoGrid, CreationDisablesEveryDataCommand) {
  forms::ScriptedDialogs dialogs;
  auto screen = createForm<TestScreen>(dialogs);
  // A count of 1 shows that the step runs on creation and reaches the override, which a virtual
  // call from the base class constructor could not do.
  EXPECT_EQ(screen->stateSteps, 1);
  // Refresh is left out on purpose: it stays enabled even without a data set, as the last row of
  // the state table below shows.
  for (const forms::SpeedButton* b : {&screen->sbtIncluir, &screen->sbtAlterar, &screen->sbtExcluir,
                                      &screen->sbtConfirmar, &screen->sbtCancelar})
    EXPECT_FALSE(b->enabled()) << b->name();
  for (const forms::MenuItem* m : {&screen->mnuIncluir, &screen->mnuAlterar, &screen->mnuExcluir,
                                   &screen->mnuConfirmar, &screen->mnuCancelar, &screen->mnuProcurar})
    EXPECT_FALSE(m->enabled()) << m->name();
  EXPECT_EQ(screen->mnuOrdenar.shortcut(), forms::parseKey("Ctrl+O"));
  EXPECT_EQ(&screen->get<forms::DBGrid>("dbgPadrao"), &screen->dbgPadrao);
  EXPECT_EQ(screen->dbgPadrao.parent(), &screen->tshPadrao);
  EXPECT_EQ(screen->sbtIncluir.parent(), &screen->panMenu);
}

TEST(TfrmPadraoGrid, TheStateStepFollowsTheCurrentDataSetAndTheMenusFollowTheButtons) {
  ScreenFixture f;
  ClientDataSet& cds = f.screen->cds;
  struct Case {
    const char* name;
    std::function<void()> step;
    const char* expected;
  };
  // The steps work on one screen, one after the other, so each row starts from the state the row
  // before it left. Moving or removing a row changes what the later ones prove.
  const Case cases[] = {
      {"browse with rows", [] {}, "111001|111001"},
      {"edit", [&] { cds.edit(); }, "000110|000110"},
      {"back to browse", [&] { cds.cancel(); }, "111001|111001"},
      {"insert", [&] { cds.append(); }, "000110|000110"},
      {"browse empty",
       [&] {
         // The insert begun by the row before is still pending and is cancelled before the empty
         // packet is loaded. With no row to change or delete, only include and refresh remain:
         // "100001".
         cds.cancel();
         loadRows(cds, {"NOME", "CODIGO"}, {});
       },
       "100001|100001"},
      {"closed", [&] { cds.close(); }, "000001|000001"},
      {"no data set", [&] { f.screen->dtsPadrao.setDataSet(nullptr); }, "000001|000001"},
  };
  for (const Case& c : cases) {
    c.step();
    EXPECT_EQ(f.commands(), c.expected) << c.name;
  }
}

TEST(TfrmPadraoGrid, ConfirmPostsAndARefusedPostStaysInEdit) {
  ScreenFixture f;
  ClientDataSet& cds = f.screen->cds;
  cds.edit();
  cds.fieldByName("NOME").setAsString("Beatriz");
  bool refuse = true;
  // The hook stops the post with an Abort, so the click reports false and the data set stays in
  // Edit with its typed value. It reads refuse by reference, so clearing the flag lets the second
  // attempt through.
  cds.beforePost = [&](ClientDataSet&) {
    if (refuse) throw Abort{};
  };
  EXPECT_FALSE(f.user.click("sbtConfirmar"));
  EXPECT_EQ(cds.state(), DataSetState::Edit);
  refuse = false;
  EXPECT_TRUE(f.user.click("mnuConfirmar"));
  EXPECT_EQ(cds.state(), DataSetState::Browse);
  EXPECT_EQ(cds.fieldByName("NOME").asString(), "Beatriz");
  EXPECT_EQ(f.commands(), "111001|111001");
}

TEST(TfrmPadraoGrid, CancelAsksAndCancelsOnlyOnYes) {
  ScreenFixture f;
  ClientDataSet& cds = f.screen->cds;
  cds.edit();
  cds.fieldByName("NOME").setAsString("Beatriz");
  f.dialogs.queueAnswer("n\xC3\xA3o");
  // The click counts as completed even when the answer is no: the step ran to its end, and the
  // answer only decides whether the data set cancels.
  EXPECT_TRUE(f.user.click("sbtCancelar"));
  EXPECT_EQ(cds.state(), DataSetState::Edit);
  f.dialogs.queueAnswer("sim");
  EXPECT_TRUE(f.user.click("mnuCancelar"));
  EXPECT_EQ(cds.state(), DataSetState::Browse);
  EXPECT_EQ(cds.fieldByName("NOME").asString(), "Bia");
  EXPECT_EQ(f.dialogs.messageTexts(), (std::vector<std::string>{"Confirma o cancelamento das alterações?",
                                                                "Confirma o cancelamento das alterações?"}));
}

TEST(TfrmPadraoGrid, AMenuItemRunsTheStepItsButtonRuns) {
  ScreenFixture f;
  EXPECT_TRUE(f.user.click("mnuIncluir"));
  // The journal is written by the override of the button's step, so an entry after a menu click
  // proves that both share one path.
  EXPECT_EQ(f.screen->journal, std::vector<std::string>{"incluir"});
  EXPECT_EQ(f.screen->cds.state(), DataSetState::Insert);
  EXPECT_THROW(f.user.click("mnuIncluir"), forms::HarnessError);  // disabled while inserting
  EXPECT_EQ(f.screen->journal.size(), 1u);
}

TEST(TfrmPadraoGrid, DeleteAsksExclAndDeletesOnYes) {
  ScreenFixture f;
  // Both answers are queued in advance and used in order: no leaves two rows, yes leaves one.
  f.dialogs.queueAnswer("n\xC3\xA3o");
  f.dialogs.queueAnswer("sim");
  EXPECT_TRUE(f.user.click("sbtExcluir"));
  EXPECT_EQ(f.screen->cds.recordCount(), 2);
  EXPECT_TRUE(f.user.click("sbtExcluir"));
  EXPECT_EQ(f.screen->cds.recordCount(), 1);
  EXPECT_EQ(f.dialogs.messageTexts().front(), "Confirma exclusão?");
}

TEST(TfrmPadraoGrid, GridKeysRunTheCommandsOrNothing) {
  ScreenFixture f;
  ASSERT_TRUE(f.user.focus("dbgPadrao"));
  EXPECT_TRUE(f.user.key("dbgPadrao", "Insert"));
  // The journal tells the command apart from the grid's own insert. Both would leave the data set
  // in Insert, but only the command goes through sbtIncluirClick.
  EXPECT_EQ(f.screen->journal, std::vector<std::string>{"incluir"});
  EXPECT_EQ(f.screen->cds.state(), DataSetState::Insert);
  // Include is disabled while inserting: the key does nothing, the grid does not insert either.
  EXPECT_TRUE(f.user.key("dbgPadrao", "Insert"));
  EXPECT_EQ(f.screen->journal.size(), 1u);
  EXPECT_EQ(f.screen->cds.state(), DataSetState::Insert);
}

TEST(TfrmPadraoGrid, DownOnTheLastRowAppendsOnlyWhileIncludeIsEnabled) {
  ScreenFixture f;
  ASSERT_TRUE(f.user.focus("dbgPadrao"));
  // Down can ask for a new row only from the last one, so the cursor goes there before the button
  // is switched off by hand.
  f.screen->cds.last();
  f.screen->sbtIncluir.setEnabled(false);  // as a screen's own rule may leave it
  EXPECT_TRUE(f.user.key("dbgPadrao", "Down"));
  EXPECT_EQ(f.screen->cds.state(), DataSetState::Browse);
  f.screen->sbtIncluir.setEnabled(true);
  EXPECT_TRUE(f.user.key("dbgPadrao", "Down"));
  EXPECT_EQ(f.screen->cds.state(), DataSetState::Insert);
}

// The key handler is borrowed from the screen's grid and put on a grid linked elsewhere. It must
// then leave the key alone, so the insert lands in the other data set and no command runs.
TEST(TfrmPadraoGrid, KeysOfAGridOnAnotherDataSetPassUnchanged) {
  ScreenFixture f;
  ClientDataSet other{"cdsOutro"};
  DataSource dtsOutro{"dtsOutro"};
  loadRows(other, {"NOME"}, {{"x"}});
  dtsOutro.setDataSet(&other);
  auto& grid = f.screen->add<forms::DBGrid>("dbgOutro", &f.screen->tshPadrao);
  grid.addColumn("NOME");
  grid.setDataSource(&dtsOutro);
  // Declared after dtsOutro, so its destructor runs first, also when the assertion below leaves
  // the test early.
  struct Unlink {
    forms::DBGrid& grid;
    ~Unlink() { grid.setDataSource(nullptr); }  // dtsOutro goes before the screen
  } unlink{grid};
  grid.onKeyDown = f.screen->dbgPadrao.onKeyDown;
  ASSERT_TRUE(f.user.focus("dbgOutro"));
  EXPECT_TRUE(f.user.key("dbgOutro", "Insert"));
  EXPECT_EQ(other.state(), DataSetState::Insert);  // the grid's own insert
  EXPECT_TRUE(f.screen->journal.empty());
}

TEST(TfrmPadraoGrid, OrderingTakesTheSelectedColumnAndSearchPicksARow) {
  ScreenFixture f;
  ASSERT_TRUE(f.user.gridColumn("dbgPadrao", "CODIGO"));
  EXPECT_TRUE(f.user.key("dbgPadrao", "Ctrl+O"));
  // Ordering by CODIGO puts Ana (1) before Bia (2). That is why first() finds Ana, and pick 2,
  // counted from 1, then finds Bia.
  EXPECT_EQ(f.screen->cds.indexFieldNames(), "CODIGO");
  f.screen->cds.first();
  EXPECT_EQ(f.screen->cds.fieldByName("NOME").asString(), "Ana");
  // Gives the screen a caption the test can recognise, since the search list takes its title from
  // it.
  f.screen->setCaption("Teste");
  f.dialogs.queuePick(2);
  EXPECT_TRUE(f.user.click("mnuProcurar"));
  EXPECT_EQ(f.screen->cds.fieldByName("NOME").asString(), "Bia");
  EXPECT_EQ(f.dialogs.log().back().text, "Teste");
}

TEST(TfrmPadraoGrid, ClosingCancelsAPendingEditAndFreesTheScreen) {
  ScreenFixture f;
  f.screen->cds.edit();
  f.screen->cds.fieldByName("NOME").setAsString("X");
  EXPECT_TRUE(f.user.click("sbtFechar"));
  EXPECT_FALSE(f.screen->visible());
  // The fixture still owns the screen, so its close action and data can be read after closing. The
  // typed "X" is gone, because closing cancelled the edit.
  EXPECT_EQ(f.screen->closeAction(), forms::CloseAction::Free);
  EXPECT_EQ(f.screen->cds.state(), DataSetState::Browse);
  EXPECT_EQ(f.screen->cds.fieldByName("NOME").asString(), "Bia");
}

TEST(TfrmPadraoGrid, TheGridTabCanBeMovedBehindTheScreensTabs) {
  forms::ScriptedDialogs dialogs;
  auto screen = createForm<TestScreen>(dialogs);
  auto& tshDelivery = screen->add<forms::TabSheet>("tshDelivery", &screen->pgcPadrao);
  // Only the order of the pages changes. The new tab moves to the front and the grid keeps its
  // parent sheet.
  screen->movePadraoTabLast();
  ASSERT_EQ(screen->pgcPadrao.pages().size(), 2u);
  EXPECT_EQ(screen->pgcPadrao.pages()[0], &tshDelivery);
  EXPECT_EQ(screen->pgcPadrao.pages()[1], &screen->tshPadrao);
  EXPECT_EQ(screen->dbgPadrao.parent(), &screen->tshPadrao);
}

}  // namespace
}  // namespace dlv::house
