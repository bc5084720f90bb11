// The flight header: branch, date, airline, flight and leg checks, lookups, the clearing cascade
// and the load of the leg's deliveries when the header is left.
#include <gmock/gmock.h>

#include "screen_fixture.h"

namespace dlv::module::test {
namespace {

using ::testing::ElementsAre;
using Args = std::vector<Variant>;

class HeaderTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    openMenu();
    // Opening from the menu already calls getParamComis and getGOCanExpDelSAP. Clearing the record
    // lets the tests below list just the calls caused by their own typing.
    server.calls.clear();
    dialogs.clearLog();
  }
};

TEST_F(HeaderTest, LeavingTheHeaderWithACompleteKeyLoadsTheLegsDeliveries) {
  chooseFlight();
  TfrmManutDel& s = screen();
  // The first two calls come from the Tab keys in the airline and flight editors, the last two
  // from leaving the header.
  EXPECT_THAT(server.methods(),
              ElementsAre("GetCompaninha", "GetVooTrecho", "GetDelivery", "getGOCanExpDelSAP"));
  EXPECT_EQ(server.calls[0].args, (Args{"AB", "0001", kDate}));
  EXPECT_EQ(server.calls[1].args, (Args{"0001", "C01", kDate, "1234"}));
  // GetDelivery takes the date last, after the leg, whereas GetVooTrecho takes it before the
  // flight number.
  EXPECT_EQ(server.calls[2].args, (Args{"0001", "C01", "1234", "T01", kDate}));
  EXPECT_EQ(s.medSgCia.text(), "AB");
  EXPECT_THAT(s.cbbTrecho.items(), ElementsAre("GRU - GIG", "GIG - REC", "REC - FOR"));
  EXPECT_EQ(s.cbbTrecho.text(), "GRU - GIG");
  // The key holds the airline's code C01 from the server's answer, not the typed AB. The leg is
  // T01 because the first leg is selected when the user has chosen none.
  EXPECT_EQ(moduleState().arCiaVooTre, (std::array<std::string, 3>{"C01", "1234", "T01"}));
  EXPECT_EQ(s.cdsDelivery.recordCount(), 2);
  EXPECT_TRUE(s.panObsDelivery.enabled());
  EXPECT_EQ(s.fpnObsDelivery.richEdit(), &s.dbrObsDelivery);
  EXPECT_TRUE(s.tshServDel.enabled());
  EXPECT_TRUE(messages().empty());
}

TEST_F(HeaderTest, EachLegCarriesItsRecordAndTheUsersChoiceIsKeptWhenTheFlightIsChosenAgain) {
  chooseFlight();
  TfrmManutDel& s = screen();
  for (int i = 0; i < 3; ++i) {
    // The leg's codes travel with the list entry as an object, so the displayed text does not have
    // to be taken apart to build the key.
    auto* leg = s.cbbTrecho.itemObjectAs<TTrecho>(i);
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->stCdCia, "C01");
    EXPECT_EQ(leg->stNrVoo, "1234");
    EXPECT_EQ(leg->stCdTrecho, "T0" + std::to_string(i + 1));
  }
  auto in = user();
  in.choose("cbbTrecho", "GIG - REC");
  EXPECT_EQ(moduleState().arCiaVooTre[2], "T02");
  in.focus("medNrVoo");
  // Leaving the flight editor again repeats the flight check, which refills the list with the same
  // three legs. The chosen second leg has to survive that instead of falling back to the first.
  in.key("medNrVoo", "Tab");
  EXPECT_EQ(s.cbbTrecho.text(), "GIG - REC");
  server.calls.clear();
  in.focus("dbgDelivery");
  // The assertion ends the test before the next line would index an empty list.
  ASSERT_FALSE(server.callsOf("GetDelivery").empty());
  EXPECT_EQ(server.callsOf("GetDelivery")[0].args, (Args{"0001", "C01", "1234", "T02", kDate}));
}

TEST_F(HeaderTest, AShortBranchCodeIsAdjustedBeforeItIsLookedUp) {
  auto in = user();
  in.focus("medFilial");
  in.clear("medFilial");
  in.typeText("medFilial", "2");
  in.key("medFilial", "Tab");
  TfrmManutDel& s = screen();
  // The branch table stores four-character codes, so 2 has to become 0002 before the query can
  // find Filial Dois. The server receives the adjusted code as well.
  EXPECT_EQ(s.medFilial.text(), "0002");
  EXPECT_EQ(s.edtFilial.text(), "Filial Dois");
  EXPECT_THAT(server.methods(), ElementsAre("getParamComis"));
  EXPECT_EQ(server.calls[0].args, (Args{"0002"}));
}

TEST_F(HeaderTest, AnUnknownBranchIsRefusedAndKeepsTheFocus) {
  auto in = user();
  in.focus("medFilial");
  in.clear("medFilial");
  // The code 9 is not in the branch table, which holds 0001 and 0002. The refusal comes from the
  // host database, before the server is asked anything.
  in.typeText("medFilial", "9");
  in.key("medFilial", "Tab");
  EXPECT_THAT(messages(), ElementsAre("Filial não cadastrada."));
  EXPECT_EQ(screen().focused(), &screen().medFilial);
  EXPECT_TRUE(server.calls.empty()) << "the branch parameters are not reloaded";
}

TEST_F(HeaderTest, AnEmptyBranchIsReportedOnlyWhenTheHeaderIsLeft) {
  auto in = user();
  in.focus("medFilial");
  in.clear("medFilial");
  in.key("medFilial", "Tab");
  EXPECT_TRUE(messages().empty());
  // An empty branch passes the Tab key without a message, and the parameters are even requested
  // with an empty code. The check for a missing branch belongs to leaving the header.
  EXPECT_EQ(server.callsOf("getParamComis").at(0).args, (Args{""}));
  in.focus("dbgDelivery");
  EXPECT_THAT(messages(), ElementsAre("Filial deve ser informada."));
  EXPECT_EQ(screen().focused(), &screen().medFilial);
  EXPECT_TRUE(server.callsOf("GetDelivery").empty());
}

// The three flags say which parts are typed before the header is left. The parts are checked in
// the order date, airline, flight, so each case fills the parts before the one it expects to be
// reported.
struct MissingCase {
  const char* name;
  bool date, airline, flight;
  const char* message;
  const char* focus;
};

class MissingPartTest : public HeaderTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingPartTest, LeavingTheHeaderNamesTheFirstMissingPart) {
  const MissingCase& c = GetParam();
  auto in = user();
  if (c.date) {
    in.focus("depData");
    in.typeText("depData", "18/12/2026");
  }
  if (c.airline) {
    in.focus("medSgCia");
    in.typeText("medSgCia", "AB");
    in.key("medSgCia", "Tab");
  }
  if (c.flight) {
    in.focus("medNrVoo");
    in.typeText("medNrVoo", "1234");
  }
  in.focus("dbgDelivery");
  // Exactly one message is expected even when several parts are missing: with nothing typed, the
  // date alone is named and gets the focus.
  EXPECT_THAT(messages(), ElementsAre(c.message));
  EXPECT_EQ(screen().focused()->name(), c.focus);
  EXPECT_TRUE(server.callsOf("GetDelivery").empty());
  EXPECT_FALSE(screen().cdsDelivery.active());
}

INSTANTIATE_TEST_SUITE_P(
    Parts, MissingPartTest,
    ::testing::Values(MissingCase{"date", false, false, false, "Plano de vôo deve ser informado.", "depData"},
                      MissingCase{"airline", true, false, false, "Companhia deve ser informada.", "medSgCia"},
                      MissingCase{"flight", true, true, false, "Vôo deve ser informado.", "medNrVoo"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(HeaderTest, ALowerCaseAirlineIsTypedInUpperCase) {
  auto in = user();
  // The text is checked without leaving the editor, so the conversion happens while typing and not
  // in the exit check.
  in.typeText("medSgCia", "ab");
  EXPECT_EQ(screen().medSgCia.text(), "AB");
}

TEST_F(HeaderTest, AnAirlineWithoutAFlightPlanIsRefusedAndTheKeyKeepsItsAirline) {
  chooseFlight();
  // Queued after chooseFlight, whose own airline check would otherwise use up the empty answer.
  server.queue("GetCompaninha", noRows({"CDCIA", "SGCIA", "NMCIA"}));
  dialogs.clearLog();
  auto in = user();
  in.focus("medSgCia");
  in.clear("medSgCia");
  in.typeText("medSgCia", "ZZ");
  in.key("medSgCia", "Tab");
  EXPECT_THAT(
      messages(),
      ElementsAre("Companhia não cadastrada ou que não possui plano de vôo gerado para a data informada."));
  EXPECT_EQ(screen().focused(), &screen().medSgCia);
  // The editor shows the refused ZZ while the key still holds the last accepted airline, C01.
  EXPECT_EQ(moduleState().arCiaVooTre[0], "C01");
}

TEST_F(HeaderTest, AnUnknownFlightIsRefusedAndTheKeyKeepsItsFlightAndLeg) {
  chooseFlight();
  server.queue("GetVooTrecho", noRows({"CDCIA", "NRVOO", "CDTRECHO", "SGTRECHO"}));
  dialogs.clearLog();
  auto in = user();
  in.focus("medNrVoo");
  in.clear("medNrVoo");
  in.typeText("medNrVoo", "999");
  in.key("medNrVoo", "Tab");
  EXPECT_THAT(messages(), ElementsAre("Vôo não cadastrado."));
  EXPECT_EQ(screen().focused(), &screen().medNrVoo);
  // A refused flight changes neither the flight nor the leg of the key: both keep the values from
  // before the 999 was typed.
  EXPECT_EQ(moduleState().arCiaVooTre[1], "1234");
  EXPECT_EQ(moduleState().arCiaVooTre[2], "T01");
}

TEST_F(HeaderTest, ChangingTheDateEmptiesEverythingAfterIt) {
  chooseFlight();
  auto in = user();
  in.focus("depData");
  in.clear("depData");
  // The dependent editors are emptied by the typing itself, before the date editor is left. The
  // new date is complete, so leaving the header afterwards reports the airline as the first
  // missing part.
  in.typeText("depData", "19/12/2026");
  TfrmManutDel& s = screen();
  EXPECT_EQ(s.medSgCia.text(), "");
  EXPECT_EQ(s.medNrVoo.text(), "");
  EXPECT_EQ(s.cbbTrecho.itemCount(), 0);
  dialogs.clearLog();
  in.focus("dbgDelivery");
  EXPECT_THAT(messages(), ElementsAre("Companhia deve ser informada."));
}

TEST_F(HeaderTest, ChangingTheBranchClearsItsNameAndTheAirline) {
  chooseFlight();
  auto in = user();
  in.focus("medFilial");
  in.typeText("medFilial", "X");  // the editor is full: nothing changes
  // Neither entering the editor nor a rejected character clears anything. The Backspace below is
  // the first real change of the text, and it empties the branch name, the airline and the flight
  // at once.
  EXPECT_EQ(screen().medSgCia.text(), "AB");
  in.key("medFilial", "Backspace");
  EXPECT_EQ(screen().edtFilial.text(), "");
  EXPECT_EQ(screen().medSgCia.text(), "");
  EXPECT_EQ(screen().medNrVoo.text(), "");
}

TEST_F(HeaderTest, EnteringTheHeaderClosesTheDataBelowAndReturnsToTheDeliveryTab) {
  chooseFlight();
  auto in = user();
  in.pickTab("tshServDel");
  TfrmManutDel& s = screen();
  // Confirms that the services were open before the header is entered; otherwise the closed state
  // checked below would prove nothing.
  ASSERT_TRUE(s.cdsServicoDel.active());
  in.focus("medSgCia");
  EXPECT_FALSE(s.cdsDelivery.active());
  EXPECT_FALSE(s.cdsServicoDel.active());
  EXPECT_FALSE(s.cdsPlanoVoo.active());
  EXPECT_FALSE(s.cdsServPlano.active());
  // Both page controls return to their first view, and the commands that need a loaded delivery
  // are disabled along with the closed data sets.
  EXPECT_EQ(s.pgcPadrao.activePage(), &s.tshDelivery);
  EXPECT_EQ(s.pgcDelivery.activePage(), &s.tshObsDel);
  EXPECT_FALSE(s.tshServDel.enabled());
  EXPECT_FALSE(s.tshPadrao.enabled());
  EXPECT_FALSE(s.mnuServDel.enabled());
  EXPECT_FALSE(s.mnuServVoo.enabled());
  EXPECT_TRUE(s.mnuObsDel.enabled());
  EXPECT_FALSE(s.sbtCancelDeliv.enabled());
  EXPECT_FALSE(s.sbtFechamento.enabled());
  EXPECT_FALSE(s.mnufechamento.enabled());
  EXPECT_FALSE(s.panObsDelivery.enabled());
}

TEST_F(HeaderTest, TheAirlineLookupListsAllAirlinesBehindTheProgressWindow) {
  auto in = user();
  in.focus("depData");
  in.typeText("depData", "18/12/2026");
  in.focus("medSgCia");
  // The pick has to be queued before the click, because the click runs the lookup through to its
  // end.
  dialogs.queuePick(1);
  in.click("btpCia");
  TfrmManutDel& s = screen();
  // The lookup sends TODASCIAS in the place where the airline check sends the typed letters.
  EXPECT_EQ(server.callsOf("GetCompaninha").at(0).args, (Args{"TODASCIAS", "0001", kDate}));
  EXPECT_THAT(progressTexts(), ElementsAre("Recebendo Dados Referente as Companinhas ..."));
  EXPECT_FALSE(dialogs.progressShown());
  EXPECT_EQ(s.medSgCia.text(), "AB");
  EXPECT_EQ(moduleState().arCiaVooTre[0], "C01");
  EXPECT_EQ(s.btpCia.title, "Companhia");
}

TEST_F(HeaderTest, AnEmptyLookupShowsTheButtonsEmptyText) {
  // With no rows there is nothing to choose, so the button shows its own message and the airline
  // editor stays empty without any queued pick.
  server.queue("GetCompaninha", noRows({"CDCIA", "SGCIA", "NMCIA"}));
  user().click("btpCia");
  EXPECT_THAT(messages(),
              ElementsAre("Não há companhia cadastrada para a filial informada com plano de vôo gerado "
                          "para a data informada."));
  EXPECT_EQ(screen().medSgCia.text(), "");
}

TEST_F(HeaderTest, PickingAFlightFromTheListOfAllFlightsSelectsThePickedLeg) {
  auto in = user();
  in.focus("depData");
  in.typeText("depData", "18/12/2026");
  in.focus("medSgCia");
  in.typeText("medSgCia", "AB");
  in.key("medSgCia", "Tab");
  server.calls.clear();
  // Picks count from 1: the second row is leg T02, GIG - REC. The flight editor and the leg list
  // are both set from that one row.
  dialogs.queuePick(2);
  in.click("btpVoo");
  TfrmManutDel& s = screen();
  // The lookup passes T where the flight check passes the typed number.
  EXPECT_EQ(server.callsOf("GetVooTrecho").at(0).args, (Args{"0001", "C01", kDate, "T"}));
  EXPECT_THAT(progressTexts(), ElementsAre("Verificando Vôo/Trecho no servidor ..."));
  EXPECT_EQ(s.medNrVoo.text(), "1234");
  EXPECT_EQ(s.cbbTrecho.text(), "GIG - REC");
  EXPECT_EQ(moduleState().arCiaVooTre, (std::array<std::string, 3>{"C01", "1234", "T02"}));
  // The leg data set must be left unfiltered after the pick, so that no filter stays on its rows.
  EXPECT_FALSE(s.cdsVooTrecho.filtered());
}

TEST_F(HeaderTest, TheBranchLookupListsEveryBranchAndReloadsTheParameters) {
  auto in = user();
  dialogs.queuePick(2);
  in.click("btpFilial");
  TfrmManutDel& s = screen();
  EXPECT_EQ(s.medFilial.text(), "0002");
  EXPECT_EQ(s.edtFilial.text(), "Filial Dois");
  // The query holds both branches and not just the picked one. As with a typed code, the
  // parameters are then requested for 0002.
  EXPECT_EQ(s.qryfilial.dataSet().recordCount(), 2);
  EXPECT_THAT(server.methods(), ElementsAre("getParamComis"));
  EXPECT_EQ(server.calls[0].args, (Args{"0002"}));
}

TEST_F(HeaderTest, AFailedDeliveryLoadIsShownAndLeavesTheDeliveriesClosed) {
  // The failure is tied to GetDelivery, so the airline and flight checks in chooseFlight still
  // succeed. The server's text reaches the user unchanged, and the observation panel stays
  // disabled because no deliveries are open.
  server.fail("GetDelivery", "falha no servidor");
  chooseFlight();
  EXPECT_THAT(messages(), ElementsAre("falha no servidor"));
  EXPECT_FALSE(screen().cdsDelivery.active());
  EXPECT_FALSE(screen().panObsDelivery.enabled());
}

}  // namespace
}  // namespace dlv::module::test
