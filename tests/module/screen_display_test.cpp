// The display of the current delivery and of the flight services: texts, colours, the discount
// selector, the price columns of the service grid and the grids' drawing.
#include <gmock/gmock.h>

#include "screen_fixture.h"

namespace dlv::module::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Adds to the screen fixture one way of reaching the state most tests here start from: a flight
// chosen and its deliveries listed.
class DisplayTest : public ScreenTest {
 protected:
  // The packet is set as a default answer, so a repeated GetDelivery gets the same rows. It has to
  // be in place before the menu opens the screen and the flight is chosen.
  TfrmManutDel& openWith(const Variant& deliveryPacket) {
    server.defaults["GetDelivery"] = deliveryPacket;
    openMenu();
    chooseFlight();
    // Drops the calls and dialogs of the opening, so a test counts only what its own actions
    // cause.
    server.calls.clear();
    dialogs.clearLog();
    return screen();
  }
};

// The entries and fields run in parallel: the entry at position i shows the field at position i,
// with the total last. A positive amount is a discount and a negative one a surcharge.
struct DiscountCase {
  const char* name;
  double del, desv, fixo, cond, tot;
  std::vector<std::string> entries;
  std::vector<std::string> fields;
  std::string totalText;  // what dbeDescDel shows for the selected (last) entry
};

class DiscountTest : public DisplayTest, public ::testing::WithParamInterface<DiscountCase> {};

TEST_P(DiscountTest, TheSelectorListsTheNonZeroComponentsAndTheTotal) {
  const DiscountCase& c = GetParam();
  // The four initial values are the number, the situation, the number again as an integer and the
  // delivery type; the amounts are set by name below.
  DeliveryRow row{"1001", "1", 1001, "1"};
  row.descDel = c.del;
  row.descDesv = c.desv;
  row.descFixo = c.fixo;
  row.descCond = c.cond;
  row.totDesc = c.tot;
  TfrmManutDel& s = openWith(deliveries({row}));
  EXPECT_THAT(s.cbbDescDel.items(), ElementsAreArray(c.entries));
  // After a rebuild the last entry, the total, is the selected one, whatever number of components
  // precedes it.
  EXPECT_EQ(s.cbbDescDel.itemIndex(), s.cbbDescDel.itemCount() - 1);
  // The module state keeps the field name for each entry, which is how a choice in the selector
  // finds its column.
  for (std::size_t i = 0; i < c.fields.size(); ++i) EXPECT_EQ(moduleState().arDescDel[i], c.fields[i]) << i;
  EXPECT_EQ(s.dbeDescDel.dataField(), "VRTOTDESC");
  EXPECT_EQ(s.dbeDescDel.text(), c.totalText);
}

// Zero components are left out, but the total stays even at zero. In "mixed", -12.5 + 30 = 17.5 is
// a discount. In "every", 1 - 2 + 3 - 4000 = -3998, so the caption turns to "Total de Acréscimo"
// and the amount appears without its sign.
INSTANTIATE_TEST_SUITE_P(
    Amounts, DiscountTest,
    ::testing::Values(DiscountCase{"allZero", 0, 0, 0, 0, 0, {"Total de Desconto"}, {"VRTOTDESC"}, "0,00"},
                      DiscountCase{"mixed",
                                   -12.5,
                                   0,
                                   30,
                                   0,
                                   17.5,
                                   {"Acréscimo de Delivery", "Desconto Cont. Fixo", "Total de Desconto"},
                                   {"VRDESCDEL", "VRDESCFIXO", "VRTOTDESC"},
                                   "17,50"},
                      DiscountCase{
                          "every",
                          1,
                          -2,
                          3,
                          -4000,
                          -3998,
                          {"Desconto de Delivery", "Acréscimo de Desvalorização", "Desconto Cont. Fixo",
                           "Acréscimo Cont. Condicional", "Total de Acréscimo"},
                          {"VRDESCDEL", "VRDESCDESV", "VRDESCFIXO", "VRDESCCOND", "VRTOTDESC"},
                          "3.998,00"}),
    [](const auto& param) { return std::string(param.param.name); });

// The stored -12.5 is shown as "12,50", because the word Acréscimo in the entry already gives the
// direction. A second choice checks that the edit follows each time and not only once.
TEST_F(DisplayTest, PickingAnEntryShowsThatComponentsAbsoluteAmount) {
  DeliveryRow row{"1001", "1", 1001, "1"};
  row.descDel = -12.5;
  row.descFixo = 30;
  row.totDesc = 17.5;
  TfrmManutDel& s = openWith(deliveries({row}));
  auto in = user();
  in.pickTab("tshServDel");
  in.choose("cbbDescDel", "Acréscimo de Delivery");
  EXPECT_EQ(s.dbeDescDel.dataField(), "VRDESCDEL");
  EXPECT_EQ(s.dbeDescDel.text(), "12,50");
  in.choose("cbbDescDel", "Desconto Cont. Fixo");
  EXPECT_EQ(s.dbeDescDel.text(), "30,00");
}

// No flight is chosen here, so no rebuild has happened. The plural "Total de Descontos" tells the
// design list from a rebuilt one, which says "Total de Desconto".
TEST_F(DisplayTest, BeforeTheFirstRebuildTheSelectorHoldsTheDesignEntries) {
  openMenu();
  EXPECT_THAT(screen().cbbDescDel.items(),
              ElementsAre("Desconto de Delivery", "Desconto de Desvalorização", "Desconto Cont. Fixo",
                          "Desconto Cont. Condicional", "Total de Descontos"));
  EXPECT_EQ(screen().dbeDescDel.dataField(), "VRTOTDESC");
}

TEST_F(DisplayTest, ThePriceColumnsFollowTheDeliveryType) {
  TfrmManutDel& s = openWith(deliveries({{"1001", "1", 1001, "1"},
                                         {"1002", "1", 1002, "2"},
                                         {"1003", "1", 1003, "2"},
                                         {"1004", "1", 1004, "1"}}));
  // Reads the columns anew at each use, since a move in the delivery list changes their fields.
  // These column positions count from 0, while gridRow counts rows from 1.
  auto columns = [&s] { return s.dbgServDelivery.columnFields(); };
  EXPECT_EQ(columns()[11], "VRPRURESESP");
  EXPECT_EQ(columns()[14], "VRTOTSERVR");
  auto in = user();
  in.gridRow("dbgDelivery", 2);
  EXPECT_EQ(columns()[11], "VRPRUDOLSESP");
  EXPECT_EQ(columns()[14], "VRTOTSERVD");
  // Only the field behind the column changes with the type; the titles must stay as they are.
  EXPECT_EQ(s.dbgServDelivery.column(11).title, "Preço Unitário");
  EXPECT_EQ(s.dbgServDelivery.column(14).title, "Total Serviço");
  EXPECT_EQ(moduleState().inIdTipNacDel, "2");
  // Going from one type 2 delivery to another must leave the columns alone. A plain toggle on each
  // move would pass the step before and fail here.
  in.gridRow("dbgDelivery", 3);
  EXPECT_EQ(columns()[11], "VRPRUDOLSESP");
  in.gridRow("dbgDelivery", 4);
  EXPECT_EQ(columns()[11], "VRPRURESESP");
  EXPECT_EQ(columns()[14], "VRTOTSERVR");
  EXPECT_EQ(moduleState().inIdTipNacDel, "1");
}

// The rows store codes and the display turns them into text: situation 1 reads "Nf" and 4 reads
// "Fe". The description is put together from the number and the type, and dbtNome has to follow
// when the navigator moves.
TEST_F(DisplayTest, TheSituationTypeAndDescriptionTextsComeFromTheCatalogue) {
  TfrmManutDel& s = openWith(deliveries({{"1234", "1", 1234, "1"}, {"1235", "4", 1235, "2"}}));
  EXPECT_EQ(s.cdsDelivery.fieldByName("IDSITDEL").displayText(), "Nf");
  EXPECT_EQ(s.cdsDelivery.fieldByName("IDTIPNACDEL").displayText(), "Nac.");
  EXPECT_EQ(s.cdsDelivery.fieldByName("DSDELIVERY").displayText(), "1234 - Delivery Nacional");
  EXPECT_EQ(s.dbtNome.text(), "1234 - Delivery Nacional");
  user().click("dbnPadrao.Next");
  EXPECT_EQ(s.cdsDelivery.fieldByName("IDSITDEL").displayText(), "Fe");
  EXPECT_EQ(s.cdsDelivery.fieldByName("IDTIPNACDEL").displayText(), "Int.");
  EXPECT_EQ(s.dbtNome.text(), "1235 - Delivery Internacional");
}

// The expected header for one situation code: caption and font colour of the panel, then the
// background of the observation editor.
struct HeaderCase {
  const char* sit;
  const char* caption;
  forms::Color font;
  forms::Color editor;
};

class ObservationHeaderTest : public DisplayTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ObservationHeaderTest, TheObservationHeaderFollowsTheSituation) {
  TfrmManutDel& s = openWith(deliveries({{"1001", GetParam().sit, 1001, "1"}}));
  EXPECT_EQ(s.panCancelDeliv.caption(), GetParam().caption);
  EXPECT_EQ(s.panCancelDeliv.fontColor(), GetParam().font);
  EXPECT_EQ(s.dbrObsDelivery.color(), GetParam().editor);
}

// Only situation 3 changes the caption and the editor's background. Situation 4 changes the font
// alone, and 1 and 2 look the same.
INSTANTIATE_TEST_SUITE_P(
    Situations, ObservationHeaderTest,
    ::testing::Values(HeaderCase{"1", "Observação do Delivery", forms::clWindowText, forms::clWindow},
                      HeaderCase{"2", "Observação do Delivery", forms::clWindowText, forms::clWindow},
                      HeaderCase{"3", "Motivo do Cancelamento", forms::clRed, forms::clInfoBk},
                      HeaderCase{"4", "Observação do Delivery", forms::clNavy, forms::clWindow}));

// The same command closes a delivery in situation 1 and undoes the closing in situation 4, so
// caption, hint and picture have to change together on a move. The ampersand belongs to the menu
// caption only and is not in the hint.
TEST_F(DisplayTest, TheClosingCommandIsDressedForTheCurrentDelivery) {
  TfrmManutDel& s = openWith(deliveries({{"1001", "1", 1001, "1"}, {"1002", "4", 1002, "1"}}));
  EXPECT_EQ(s.mnufechamento.caption(), "Fechar Delivery");
  EXPECT_EQ(s.sbtFechamento.glyph(), s.imgFechamento.glyph());
  user().gridRow("dbgDelivery", 2);
  EXPECT_EQ(s.mnufechamento.caption(), "Cancelar Fechamento da Deliver&y");
  EXPECT_EQ(s.sbtFechamento.hint(), "Cancelar Fechamento da Delivery");
  EXPECT_EQ(s.sbtFechamento.glyph(), s.imgCancFecham.glyph());
  // Without this, two identical pictures would let both glyph checks above pass without proving
  // anything.
  EXPECT_NE(s.imgFechamento.glyph(), s.imgCancFecham.glyph());
}

TEST_F(DisplayTest, TheDeliveryListIsDrawnInTheSituationsColour) {
  TfrmManutDel& s = openWith(deliveries({{"1001", "1", 1001, "1"},
                                         {"1002", "2", 1002, "1"},
                                         {"1003", "3", 1003, "2"},
                                         {"1004", "4", 1004, "1"}}));
  struct Expect {
    int row;
    const char* text;
    forms::Color font;
  };
  // Row 1 is left out because it is the current row, whose selected cell is drawn in the selection
  // colours instead.
  for (const Expect& e :
       std::vector<Expect>{{2, "Ft", forms::clMaroon}, {3, "Ca", forms::clRed}, {4, "Fe", forms::clNavy}}) {
    const forms::PaintedCell cell = s.dbgDelivery.paintCell(e.row, "IDSITDEL");
    EXPECT_EQ(cell.text, e.text);
    EXPECT_EQ(cell.fontColor, e.font) << e.row;
    EXPECT_EQ(cell.color, forms::clInfoBk);
  }
  // The colour comes from the situation of the row and not from the column, so the type cell of
  // the cancelled delivery is red as well.
  EXPECT_EQ(s.dbgDelivery.paintCell(3, "IDTIPNACDEL").text, "Int.");
  EXPECT_EQ(s.dbgDelivery.paintCell(3, "IDTIPNACDEL").fontColor, forms::clRed);
  // The selected cell of the current row.
  const forms::PaintedCell selected = s.dbgDelivery.paintCell(1, s.dbgDelivery.selectedField()->name());
  EXPECT_EQ(selected.color, forms::clHighlight);
  EXPECT_EQ(selected.fontColor, forms::clWhite);
  // Another cell of the current row keeps the situation's colour, green for situation 1. The check
  // is skipped when NUMERO is itself the selected field, since it would then be drawn as selected.
  const forms::PaintedCell other = s.dbgDelivery.paintCell(1, "NUMERO");
  if (s.dbgDelivery.selectedField()->name() != "NUMERO") {
    EXPECT_EQ(other.fontColor, forms::clGreen);
    EXPECT_EQ(other.text, "1001");
  }
}

TEST_F(DisplayTest, TheFlightServicesAreDrawnInTheServiceSituationsColour) {
  TfrmManutDel& s = openWith(twoDeliveries());
  user().pickTab("tshPadrao");
  // Row 2 is not the current row, so its cells show the situation's colours and not those of the
  // selection.
  const forms::PaintedCell cancelled = s.dbgPadrao.paintCell(2, "IDSITSERSP");
  EXPECT_EQ(cancelled.text, "Ca");
  EXPECT_EQ(cancelled.fontColor, forms::clRed);
  EXPECT_EQ(cancelled.color, forms::clInfoBk);
  EXPECT_EQ(s.dbgPadrao.paintCell(2, "CDARVSERV").text, "1.01.002");
  EXPECT_EQ(s.dbgPadrao.paintCell(2, "DSSERVICO").text, "Jantar");
  // Whole rows are selected: every cell of the current row is drawn in the selection colours.
  for (const char* field : {"IDSITSERSP", "DSSERVICO", "NRNOTAFISC"}) {
    // Unlike the delivery list, where only one cell of the current row is highlighted, this grid
    // must give the same colours whichever field is asked for.
    const forms::PaintedCell current = s.dbgPadrao.paintCell(1, field);
    EXPECT_EQ(current.color, forms::clHighlight) << field;
    EXPECT_EQ(current.fontColor, forms::clHighlightText) << field;
  }
  EXPECT_EQ(s.dbgPadrao.paintCell(1, "IDSITSERSP").text, "Pe");
  EXPECT_THAT(s.dbgPadrao.columnFields(),
              ElementsAre("IDSITSERSP", "CDARVSERV", "DSSERVICO", "NUMERO", "NRNOTAFISC"));
}

TEST_F(DisplayTest, TheSituationTextOfAnEmptyFlightServicesListIsEmpty) {
  // The answer keeps its field definitions but has no rows, so the field can still be looked up
  // and its display text asked for without a record behind it.
  server.defaults["GetServPlano"] = noRows({"NUMERO", "IDSITSERSP"});
  TfrmManutDel& s = openWith(twoDeliveries());
  user().pickTab("tshPadrao");
  EXPECT_EQ(s.cdsServPlano.recordCount(), 0);
  EXPECT_EQ(s.cdsServPlano.fieldByName("IDSITSERSP").displayText(), "");
}

TEST_F(DisplayTest, EnteringTheFlightServicesGridMarksTheSituationField) {
  TfrmManutDel& s = openWith(twoDeliveries());
  auto in = user();
  in.pickTab("tshPadrao");
  // Entering the grid leaves its trace in the field's tag, which is the only thing this test
  // reads.
  in.focus("dbgPadrao");
  EXPECT_EQ(s.cdsServPlano.fieldByName("IDSITSERSP").tag, 1);
}

TEST_F(DisplayTest, MovingToAnotherDeliveryReloadsTheLinesOnlyOnTheDetailsPage) {
  TfrmManutDel& s = openWith(twoDeliveries());
  auto in = user();
  // The lines are not visible on this page, so the move makes no server call and leaves their data
  // set closed. They are fetched when the page is picked, for the delivery that is current by
  // then, 1002.
  in.gridRow("dbgDelivery", 2);
  EXPECT_TRUE(server.callsOf("GetServicoDel").empty());
  EXPECT_FALSE(s.cdsServicoDel.active());
  in.pickTab("tshServDel");
  ASSERT_EQ(server.callsOf("GetServicoDel").size(), 1u);
  EXPECT_EQ(server.callsOf("GetServicoDel")[0].args[1], Variant("1002"));
  // With the details page showing, each move fetches at once. The second argument of the call is
  // the delivery number, back to 1001 here.
  in.click("dbnPadrao.Prior");
  ASSERT_EQ(server.callsOf("GetServicoDel").size(), 2u);
  EXPECT_EQ(server.callsOf("GetServicoDel")[1].args[1], Variant("1001"));
  EXPECT_TRUE(s.cdsServicoDel.active());
}

TEST_F(DisplayTest, AFailedLineLoadOnAMoveLeavesTheLinesClosed) {
  TfrmManutDel& s = openWith(twoDeliveries());
  auto in = user();
  in.pickTab("tshServDel");
  // Set only after the page has been picked, so the first load has succeeded and there are lines
  // that a failed load could wrongly leave on display.
  server.fail("GetServicoDel", "linhas indisponíveis");
  dialogs.clearLog();
  in.click("dbnPadrao.Next");
  EXPECT_THAT(messages(), ElementsAre("linhas indisponíveis"));
  // Closed lines are required here: keeping the old ones open would show the services of the
  // previous delivery under the new one.
  EXPECT_FALSE(s.cdsServicoDel.active());
  EXPECT_EQ(s.cdsPlanoVoo.recordCount(), 1) << "the flight plan keeps its previous content";
}

TEST_F(DisplayTest, AnEmptyDeliveryListDisablesTheDetailsHeaderAndLeavesOnlyTheTotalEntry) {
  TfrmManutDel& s = openWith(deliveries({}));
  // Called directly because an empty list offers no row to move to. The handler has to cope with
  // having no current record.
  s.cdsDeliveryAfterScroll();
  EXPECT_THAT(s.cbbDescDel.items(), ElementsAre("Total de Desconto"));
  // Labels, edits and pickers of the header are all checked, since none of them has a delivery to
  // act on.
  for (forms::Control* c :
       std::initializer_list<forms::Control*>{&s.lblDtMovimento, &s.depDtEmisDel, &s.lblEquip, &s.dbeSgEquip,
                                              &s.btpEquip, &s.lblPrefixo, &s.dbeSgPrefixo, &s.btpPrefixo})
    EXPECT_FALSE(c->enabled()) << c->name();
  std::string text;
  // The text handler is called directly as well; without a record it must give an empty text and
  // not that of some situation code.
  s.cdsDeliveryIDSITDELGetText(s.cdsDelivery.fieldByName("IDSITDEL"), text);
  EXPECT_EQ(text, "");
  EXPECT_EQ(s.cdsDelivery.fieldByName("DSDELIVERY").displayText(), "");
}

TEST_F(DisplayTest, AnExportedOpenDeliveryOffersOnlyTheExportCancel) {
  server.defaults["getGOCanExpDelSAP"] = packet({"CDGROPCANDELEXPSAP"}, {{"01"}});
  // Both deliveries are in situation 1 and differ in the number and the fifth value, N or S, so
  // the change of the commands has to come from that flag.
  TfrmManutDel& s = openWith(deliveries({{"1001", "1", 1001, "1", "N"}, {"1002", "1", 1002, "1", "S"}}));
  EXPECT_TRUE(s.sbtCancelDeliv.enabled());
  EXPECT_FALSE(s.sbtCanExpDelSAP.enabled());
  user().gridRow("dbgDelivery", 2);
  // The button and the menu item are separate controls for one command, so both have to change
  // with the move.
  EXPECT_FALSE(s.sbtCancelDeliv.enabled());
  EXPECT_FALSE(s.mnuCancelDeliv.enabled());
  EXPECT_TRUE(s.sbtCanExpDelSAP.enabled());
  EXPECT_TRUE(s.mnuCanExpDelSAP.enabled());
}

}  // namespace
}  // namespace dlv::module::test
