// Page navigation and edit-mode control: the three views, the data set the toolbar acts on,
// the enabling of commands, tabs and panels, the refresh and the SAP-export cancel permission.
#include <gmock/gmock.h>

#include "forms/forms_error.h"
#include "screen_fixture.h"

namespace dlv::module::test {
namespace {

using ::testing::ElementsAre;
using Args = std::vector<Variant>;

class ViewsTest : public ScreenTest {
 protected:
  // Opens the screen with a flight chosen, then forgets the calls and dialogs this caused, so a
  // test sees just its own. Server answers for the deliveries or the permission must be set before
  // calling it, because both are loaded in here.
  TfrmManutDel& openWithFlight() {
    openMenu();
    chooseFlight();
    server.calls.clear();
    dialogs.clearLog();
    return screen();
  }
};

TEST_F(ViewsTest, TheDetailsTabLoadsTheLinesAndTheFlightPlanEachTime) {
  TfrmManutDel& s = openWithFlight();
  auto in = user();
  in.pickTab("tshServDel");
  EXPECT_THAT(server.methods(), ElementsAre("GetServicoDel"));
  // The second argument is the number of the current delivery, "1001". The airline and leg go out
  // as the codes C01 and T01.
  EXPECT_EQ(server.calls[0].args, (Args{"0001", "1001", "C01", "1234", "T01", kDate}));
  EXPECT_EQ(s.currentDataSet(), &s.cdsServicoDel);
  EXPECT_EQ(s.cdsServicoDel.recordCount(), 2);
  // The flight plan row comes with the same call as the lines: GetServicoDel is the one method in
  // the list above.
  EXPECT_EQ(s.cdsPlanoVoo.recordCount(), 1);
  EXPECT_EQ(s.dbeSgEquip.text(), "B737");
  // One cancel command serves both views, and its text follows the data set that the tab makes
  // current: an item here, the whole delivery on the other page.
  EXPECT_EQ(s.sbtCancelDeliv.hint(), "Cancelar Item");
  EXPECT_EQ(s.mnuCancelDeliv.caption(), "Cancelar Item");
  EXPECT_TRUE(s.sbtCancelDeliv.enabled());
  EXPECT_TRUE(s.mnuCancelDeliv.enabled());
  EXPECT_TRUE(s.sbtAlterar.enabled());
  EXPECT_TRUE(s.sbtRecalcDel.enabled());
  EXPECT_TRUE(s.mnuRecalcDel.enabled());
  EXPECT_TRUE(s.depDtEmisDel.enabled());
  EXPECT_TRUE(s.btpPrefixo.enabled());
  EXPECT_TRUE(s.mnuServDel.checked());
  EXPECT_FALSE(s.mnuObsDel.checked());
  EXPECT_TRUE(s.mnuDelivery.checked());
  // Picking this tab opens no progress window, whereas the refresh button does so for the same
  // data.
  EXPECT_TRUE(progressTexts().empty());

  in.pickTab("tshObsDel");
  EXPECT_EQ(s.currentDataSet(), &s.cdsDelivery);
  EXPECT_EQ(s.sbtCancelDeliv.hint(), "Cancelar Delivery");
  EXPECT_FALSE(s.sbtAlterar.enabled());
  EXPECT_FALSE(s.sbtRecalcDel.enabled());
  in.pickTab("tshServDel");
  EXPECT_EQ(server.callsOf("GetServicoDel").size(), 2u);
}

TEST_F(ViewsTest, ACancelledServiceLineDisablesTheLineCommandsAndTheFlightPlanControls) {
  // The current line after loading is the first, with situation "3", so the second line's "2" does
  // not bring the commands back.
  server.defaults["GetServicoDel"] = serviceLines({"3", "2"});
  TfrmManutDel& s = openWithFlight();
  user().pickTab("tshServDel");
  EXPECT_FALSE(s.sbtCancelDeliv.enabled());
  EXPECT_FALSE(s.sbtAlterar.enabled());
  EXPECT_FALSE(s.mnuAlterar.enabled());
  // The list type is spelled out because labels, editors and buttons are different classes, and a
  // plain braced list of their addresses has no common type to deduce.
  for (forms::Control* c :
       std::initializer_list<forms::Control*>{&s.lblDtMovimento, &s.depDtEmisDel, &s.lblEquip, &s.dbeSgEquip,
                                              &s.btpEquip, &s.lblPrefixo, &s.dbeSgPrefixo, &s.btpPrefixo})
    EXPECT_FALSE(c->enabled()) << c->name();
}

TEST_F(ViewsTest, TheFlightServicesTabLoadsTheServicesEachTimeWithTheAirlineFirst) {
  TfrmManutDel& s = openWithFlight();
  auto in = user();
  in.pickTab("tshPadrao");
  EXPECT_THAT(server.methods(), ElementsAre("GetServPlano"));
  // The airline code comes before the branch here, the reverse of GetServicoDel, where the branch
  // is the first argument.
  EXPECT_EQ(server.calls[0].args, (Args{"C01", "0001", "1234", "T01", kDate}));
  EXPECT_THAT(progressTexts(), ElementsAre("Verificando dados dos Serviços do Vôo ..."));
  EXPECT_FALSE(dialogs.progressShown());
  EXPECT_EQ(s.currentDataSet(), &s.cdsServPlano);
  EXPECT_EQ(s.cdsServPlano.recordCount(), 2);
  EXPECT_FALSE(s.sbtCancelDeliv.enabled());
  EXPECT_FALSE(s.sbtFechamento.enabled());
  EXPECT_FALSE(s.sbtAlterar.enabled());
  EXPECT_TRUE(s.mnuServVoo.checked());
  EXPECT_FALSE(s.mnuDelivery.checked());
  EXPECT_FALSE(s.mnuObsDel.checked());
  // Leaves and returns to show that the services are fetched again instead of being kept from the
  // first visit.
  in.pickTab("tshDelivery");
  in.pickTab("tshPadrao");
  EXPECT_EQ(server.callsOf("GetServPlano").size(), 2u);
}

TEST_F(ViewsTest, AFailedFlightServicesLoadLeavesTheGridEmpty) {
  TfrmManutDel& s = openWithFlight();
  // The failure is set after the flight is chosen, so it strikes the tab change and not the
  // opening.
  server.fail("GetServPlano", "sem serviços");
  user().pickTab("tshPadrao");
  EXPECT_THAT(messages(), ElementsAre("sem serviços"));
  // The data set stays closed instead of showing rows from elsewhere, and the progress window is
  // taken down on the error path as well.
  EXPECT_FALSE(s.cdsServPlano.active());
  EXPECT_FALSE(dialogs.progressShown());
}

TEST_F(ViewsTest, TheMenuStepsShowTheirViews) {
  TfrmManutDel& s = openWithFlight();
  auto in = user();
  in.click("mnuServDel");
  EXPECT_EQ(s.pgcDelivery.activePage(), &s.tshServDel);
  EXPECT_TRUE(s.mnuServDel.checked());
  in.click("mnuServVoo");
  EXPECT_EQ(s.pgcPadrao.activePage(), &s.tshPadrao);
  EXPECT_TRUE(s.mnuServVoo.checked());
  EXPECT_FALSE(s.mnuServDel.checked());
  // From the services page this step has to switch two page controls, the outer one back to
  // tshDelivery and the inner one to tshObsDel.
  in.click("mnuObsDel");
  EXPECT_EQ(s.pgcPadrao.activePage(), &s.tshDelivery);
  EXPECT_EQ(s.pgcDelivery.activePage(), &s.tshObsDel);
  EXPECT_TRUE(s.mnuObsDel.checked());
  // Two of the three menu steps load data. Going back to the delivery view uses the rows already
  // there, so it adds no call.
  EXPECT_THAT(server.methods(), ElementsAre("GetServicoDel", "GetServPlano"));
}

// One situation with its outcome: sit, expSap and sapPermission are fed to the server's answers,
// the flags and the hint are what the commands must then show.
struct RuleCase {
  const char* name;
  const char* sit;
  const char* expSap;
  bool sapPermission;
  bool cancel, closing, canExp;
  const char* closingHint;
};

class DeliveryRuleTest : public ViewsTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(DeliveryRuleTest, TheDeliveryCommandsFollowSituationExportAndPermission) {
  const RuleCase& c = GetParam();
  server.defaults["GetDelivery"] = deliveries({{"1001", c.sit, 1001, "1", c.expSap}});
  // Without the permission the fixture's own answer stays in place, and with that answer the
  // export cancel remains off.
  if (c.sapPermission) server.defaults["getGOCanExpDelSAP"] = packet({"CDGROPCANDELEXPSAP"}, {{"01"}});
  TfrmManutDel& s = openWithFlight();
  user().click("mnuObsDel");
  EXPECT_EQ(s.sbtCancelDeliv.enabled(), c.cancel);
  EXPECT_EQ(s.mnuCancelDeliv.enabled(), c.cancel);
  EXPECT_EQ(s.sbtFechamento.enabled(), c.closing);
  EXPECT_EQ(s.mnufechamento.enabled(), c.closing);
  EXPECT_EQ(s.sbtCanExpDelSAP.enabled(), c.canExp);
  EXPECT_EQ(s.mnuCanExpDelSAP.enabled(), c.canExp);
  // The closing command doubles as its own reverse: for situation "4" it stays enabled, but its
  // hint changes to cancelling the closing.
  EXPECT_EQ(s.sbtFechamento.hint(), c.closingHint);
  EXPECT_FALSE(s.sbtExcluir.enabled());
  EXPECT_FALSE(s.mnuExcluir.enabled());

  user().click("mnuServDel");
  EXPECT_FALSE(s.sbtCanExpDelSAP.enabled()) << "export cancel is offered on the delivery view only";
  // An exported delivery blocks the cancelling of its lines as well, with or without the
  // permission. For the other rows the line command is not checked here.
  if (std::string(c.expSap) == "S") {
    EXPECT_FALSE(s.sbtCancelDeliv.enabled());
  }
}

// The last two rows differ in the permission alone, and just the export cancel changes with it.
// Compared with the first row, the export mark takes away the cancel command but leaves closing
// available. The name field becomes the test's suffix, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Situations, DeliveryRuleTest,
    ::testing::Values(
        RuleCase{"open", "1", "N", true, true, true, false, "Fechar Delivery"},
        RuleCase{"billed", "2", "N", true, false, false, false, "Fechar Delivery"},
        RuleCase{"cancelled", "3", "N", true, false, false, false, "Fechar Delivery"},
        RuleCase{"closed", "4", "N", true, false, true, false, "Cancelar Fechamento da Delivery"},
        RuleCase{"exportedWithPermission", "1", "S", true, false, true, true, "Fechar Delivery"},
        RuleCase{"exportedWithoutPermission", "1", "S", false, false, true, false, "Fechar Delivery"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ViewsTest, TheExportCancelPermissionIsLoadedWhenTheMainTabsAreEntered) {
  server.defaults["GetDelivery"] = deliveries({{"1001", "1", 1001, "1", "S"}});
  server.defaults["getGOCanExpDelSAP"] = packet({"CDGROPCANDELEXPSAP"}, {{"01"}});
  // openWithFlight is not used because it clears the call list, and the order of the calls made
  // while choosing the flight is what is examined here.
  openMenu();
  chooseFlight();
  TfrmManutDel& s = screen();
  // The header's exit loads the deliveries first, then entering the main tabs loads the permission.
  const auto methods = server.methods();
  // Guards the index below: size() is unsigned, so with fewer than two calls the subtraction would
  // wrap round to a huge index.
  ASSERT_GE(methods.size(), 2u);
  EXPECT_EQ(methods[methods.size() - 2], "GetDelivery");
  EXPECT_EQ(methods.back(), "getGOCanExpDelSAP");
  EXPECT_TRUE(s.sbtCanExpDelSAP.enabled());
  EXPECT_TRUE(s.mnuCanExpDelSAP.enabled());
}

TEST_F(ViewsTest, WithNoDeliveryEveryDeliveryCommandIsDisabled) {
  // With no rows there is no situation or export mark to read, so the commands have to be switched
  // off without relying on a current delivery.
  server.defaults["GetDelivery"] = deliveries({});
  TfrmManutDel& s = openWithFlight();
  auto in = user();
  in.click("mnuObsDel");
  for (forms::SpeedButton* b : {&s.sbtCancelDeliv, &s.sbtFechamento, &s.sbtCanExpDelSAP, &s.sbtRecalcDel,
                                &s.sbtAlterar, &s.sbtExcluir})
    EXPECT_FALSE(b->enabled()) << b->name();
}

// The navigator strip moves through the deliveries; the screen never inserts or deletes one.
TEST_F(ViewsTest, TheNavigatorOnlyMovesThroughTheDeliveries) {
  TfrmManutDel& s = openWithFlight();
  auto in = user();
  const std::pair<forms::NavButton, bool> cases[] = {
      {forms::NavButton::First, true}, {forms::NavButton::Prior, true},   {forms::NavButton::Next, true},
      {forms::NavButton::Last, true},  {forms::NavButton::Insert, false}, {forms::NavButton::Delete, false},
      {forms::NavButton::Edit, false}, {forms::NavButton::Post, false},   {forms::NavButton::Cancel, false},
  };
  for (const auto& [button, shown] : cases)
    EXPECT_EQ(s.dbnPadrao.buttonVisible(button), shown) << forms::navButtonName(button);
  // The harness refuses to click a button that is not shown, so the exception confirms that a user
  // cannot reach it.
  EXPECT_THROW(in.click("dbnPadrao.Insert"), forms::HarnessError);
  EXPECT_THROW(in.click("dbnPadrao.Delete"), forms::HarnessError);
  const int rows = s.cdsDelivery.recordCount();
  in.click("dbnPadrao.Next");
  // Record numbers start at 1 and the list opens on its first delivery, so one step forward gives
  // 2.
  EXPECT_EQ(s.cdsDelivery.recNo(), 2);
  EXPECT_EQ(s.cdsDelivery.recordCount(), rows);
  EXPECT_EQ(s.cdsDelivery.state(), DataSetState::Browse);
  // Down on the last delivery of the read-only list appends nothing.
  in.click("dbnPadrao.Last");
  in.focus("dbgDelivery");
  in.key("dbgDelivery", "Down");
  EXPECT_EQ(s.cdsDelivery.recordCount(), rows);
  EXPECT_EQ(s.cdsDelivery.state(), DataSetState::Browse);
  EXPECT_TRUE(dialogs.messageTexts().empty());
}

TEST_F(ViewsTest, WhileALineIsEditedTheOtherViewsAndTheHeaderAreClosed) {
  TfrmManutDel& s = openWithFlight();
  auto in = user();
  in.pickTab("tshServDel");
  in.click("sbtAlterar");
  // The checks that follow make sense only in edit state, so the test ends here if the line could
  // not be opened for editing.
  ASSERT_EQ(s.cdsServicoDel.state(), DataSetState::Edit);
  EXPECT_FALSE(s.tshObsDel.enabled());
  EXPECT_FALSE(s.tshPadrao.enabled());
  // The page with the edited line, and the outer page that holds it, must stay enabled, or the
  // user could not finish the edit.
  EXPECT_TRUE(s.tshServDel.enabled());
  EXPECT_TRUE(s.tshDelivery.enabled());
  EXPECT_FALSE(s.mnuObsDel.enabled());
  EXPECT_FALSE(s.mnuServVoo.enabled());
  for (forms::Control* c :
       std::initializer_list<forms::Control*>{&s.medFilial, &s.lblFilial, &s.depData, &s.medSgCia,
                                              &s.medNrVoo, &s.cbbTrecho, &s.btpCia, &s.btpVoo})
    EXPECT_FALSE(c->enabled()) << c->name();
  EXPECT_FALSE(s.sbtExcluir.enabled());
  EXPECT_TRUE(s.sbtConfirmar.enabled());
  // The disabled tab is refused by the harness, so the edit cannot be left by changing the page.
  EXPECT_THROW(in.pickTab("tshObsDel"), forms::HarnessError);

  // The answer to the cancel question has to be queued before the click that asks it. Choice 0
  // lets the cancel go ahead, as the return to Browse shows.
  dialogs.queueAnswer(0);
  in.click("sbtCancelar");
  EXPECT_EQ(s.cdsServicoDel.state(), DataSetState::Browse);
  EXPECT_TRUE(s.tshObsDel.enabled());
  EXPECT_TRUE(s.medSgCia.enabled());
}

TEST_F(ViewsTest, TheObservationToolsAreOpenOnlyForAnOpenDelivery) {
  // Two deliveries, the first open ("1") and the second cancelled ("3"), let one test see the
  // tools both on and off.
  server.defaults["GetDelivery"] = deliveries({{"1001", "1", 1001, "1"}, {"1002", "3", 1002, "1"}});
  TfrmManutDel& s = openWithFlight();
  EXPECT_TRUE(s.sbtImp.enabled());
  EXPECT_TRUE(s.sbtLimpar.enabled());
  // This control is reached by its position as the last one in the panel, so adding another after
  // it would change what is checked.
  EXPECT_TRUE(s.fpnObsDelivery.controls().back()->enabled());
  s.cdsDelivery.next();
  // The record is moved in code and the data set stays in Browse, so the state step is called by
  // hand before the tools are read again.
  s.dtsPadraoStateChange();
  EXPECT_FALSE(s.sbtImp.enabled());
  EXPECT_FALSE(s.sbtSalva.enabled());
  EXPECT_FALSE(s.sbtLimpar.enabled());
  EXPECT_FALSE(s.fpnObsDelivery.controls().back()->enabled());
}

TEST_F(ViewsTest, TheRefreshReloadsTheShownViewBehindTheProgressWindow) {
  TfrmManutDel& s = openWithFlight();
  auto in = user();
  in.click("sbtVerificar");
  // The permission is asked for first and the data of the shown view second. The later steps keep
  // the first call and swap the second according to the tab.
  EXPECT_THAT(server.methods(), ElementsAre("getGOCanExpDelSAP", "GetDelivery"));
  // The progress window first appears with an empty text and gets its message when the view's own
  // load begins.
  EXPECT_THAT(progressTexts(), ElementsAre("", "Verificando dados da Delivery ..."));
  EXPECT_EQ(s.cdsDelivery.recordCount(), 2);

  in.pickTab("tshServDel");
  // Picking the tab has already called GetServicoDel, so the list is emptied to leave just the
  // calls of the refresh.
  server.calls.clear();
  dialogs.clearLog();
  in.click("sbtVerificar");
  EXPECT_THAT(server.methods(), ElementsAre("getGOCanExpDelSAP", "GetServicoDel"));
  EXPECT_THAT(progressTexts(), ElementsAre("", "Verificando Dados do Plano de Vôo ..."));

  in.pickTab("tshPadrao");
  server.calls.clear();
  in.click("mnuVerificar");
  EXPECT_THAT(server.methods(), ElementsAre("getGOCanExpDelSAP", "GetServPlano"));
  EXPECT_FALSE(dialogs.progressShown());
}

TEST_F(ViewsTest, AFailedRefreshLeavesTheDeliveriesClosedAndHidesTheProgressWindow) {
  TfrmManutDel& s = openWithFlight();
  server.fail("GetDelivery", "servidor fora");
  user().click("sbtVerificar");
  EXPECT_THAT(messages(), ElementsAre("servidor fora"));
  // After a failed reload the old deliveries are not left on display: the data set stays closed.
  EXPECT_FALSE(s.cdsDelivery.active());
  EXPECT_FALSE(dialogs.progressShown());
}

TEST_F(ViewsTest, AFailedPermissionLoadKeepsTheExportCancelButtonAsItWas) {
  server.defaults["GetDelivery"] = deliveries({{"1001", "1", 1001, "1", "S"}});
  server.defaults["getGOCanExpDelSAP"] = packet({"CDGROPCANDELEXPSAP"}, {{"01"}});
  TfrmManutDel& s = openWithFlight();
  // The button must be on before the failure, otherwise its unchanged state afterwards would prove
  // nothing.
  ASSERT_TRUE(s.sbtCanExpDelSAP.enabled());
  server.fail("getGOCanExpDelSAP", "sem permissão");
  user().click("sbtVerificar");
  EXPECT_THAT(messages(), ElementsAre("sem permissão"));
  EXPECT_TRUE(s.sbtCanExpDelSAP.enabled());
  // A failed permission load ends the refresh before the deliveries are asked for. This relies on
  // openWithFlight having cleared the earlier GetDelivery call.
  EXPECT_TRUE(server.callsOf("GetDelivery").empty());
}

// The branch's setting and the delivery's situation go in, and include tells whether the command
// may be offered on the details page.
struct IncludeCase {
  const char* name;
  const char* alterDeliv;
  const char* sit;
  bool include;
};

class IncludeRuleTest : public ViewsTest, public ::testing::WithParamInterface<IncludeCase> {};

TEST_P(IncludeRuleTest, TheStateStepKeepsIncludeOnlyForAnOpenDeliveryOfABranchThatAllowsChanges) {
  const IncludeCase& c = GetParam();
  server.defaults["getParamComis"] = paramComis(c.alterDeliv);
  server.defaults["GetDelivery"] = deliveries({{"1001", c.sit, 1001, "1"}});
  TfrmManutDel& s = openWithFlight();
  user().pickTab("tshServDel");
  // The step is called directly, so the result is its own rule and not whatever the tab change
  // left behind.
  s.dtsPadraoStateChange();
  EXPECT_EQ(s.sbtIncluir.enabled(), c.include);
  EXPECT_EQ(s.mnuIncluir.enabled(), c.include);
  EXPECT_FALSE(s.sbtExcluir.enabled());
  // On the delivery view the include command is always off.
  user().pickTab("tshObsDel");
  s.dtsPadraoStateChange();
  EXPECT_FALSE(s.sbtIncluir.enabled());
  EXPECT_FALSE(s.sbtAlterar.enabled());
}

// The second and third rows each change one condition of the first, the branch setting or the
// situation, and either change alone is enough to switch the command off.
INSTANTIATE_TEST_SUITE_P(Branches, IncludeRuleTest,
                         ::testing::Values(IncludeCase{"allowsOpen", "S", "1", true},
                                           IncludeCase{"refusesOpen", "N", "1", false},
                                           IncludeCase{"allowsClosed", "S", "4", false}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(ViewsTest, EditingADeliveryOnTheDeliveryPageMovesTheFocusToTheObservation) {
  TfrmManutDel& s = openWithFlight();
  // The edit starts on the data set itself, without any button, so the move of the focus comes
  // from the reaction to its change of state.
  s.cdsDelivery.edit();
  EXPECT_EQ(s.focused(), &s.dbrObsDelivery);
  // The list is disabled by hand, so finding it enabled after the cancel shows that leaving the
  // edit state switches it on again.
  s.dbgDelivery.setEnabled(false);
  s.cdsDelivery.cancel();
  EXPECT_TRUE(s.dbgDelivery.enabled());
}

}  // namespace
}  // namespace dlv::module::test
