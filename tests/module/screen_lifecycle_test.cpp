// The module entry and the main screen's lifecycle: creation, first and later activations,
// the handed-over flight of a calling screen, close and re-creation.
#include <gmock/gmock.h>

#include <fstream>
#include <sstream>

#include "module/catalogue/catalogues.h"
#include "screen_fixture.h"

namespace dlv::module::test {
namespace {

using ::testing::ElementsAre;

// Nobody hands over a flight here, so this is the baseline for the other openings: the first
// activation checks the branch, loads the branch's parameters and the export permission, and stops
// at the airline editor with the delivery data set still closed.
TEST_F(ScreenTest, OpenedFromTheMenuValidatesTheBranchAndWaitsForTheFlight) {
  TfrmManutDel& s = openMenu();
  EXPECT_EQ(s.name(), "frmManutDel");
  EXPECT_EQ(s.caption(), "Manutenção de Delivery");
  EXPECT_EQ(s.lblCodTela.caption(), "DLV25200");
  EXPECT_EQ(s.medFilial.text(), "0001");
  EXPECT_EQ(s.edtFilial.text(), "Filial Um");
  EXPECT_EQ(s.focused(), &s.medSgCia);
  EXPECT_EQ(s.pgcPadrao.activePage(), &s.tshDelivery);
  EXPECT_EQ(s.pgcDelivery.activePage(), &s.tshObsDel);
  EXPECT_FALSE(s.cdsDelivery.active());
  // ElementsAre fixes both the order and the number of calls, so a flight query sent while the
  // airline is still empty would fail here too.
  EXPECT_THAT(server.methods(), ElementsAre("getParamComis", "getGOCanExpDelSAP"));
  EXPECT_EQ(server.calls[0].args, std::vector<Variant>{Variant("0001")});
  EXPECT_EQ(server.calls[1].args, (std::vector<Variant>{Variant("0001"), Variant("OPER")}));
  EXPECT_EQ(dialogs.cursor(), forms::Cursor::Default);
  EXPECT_TRUE(messages().empty());

  const ModuleState& st = moduleState();
  EXPECT_TRUE(st.boStCriado);
  EXPECT_EQ(st.frmManutDel, &s);
  EXPECT_EQ(st.StLocalCriacao, "MENU");
  EXPECT_EQ(st.frmOrig, nullptr);
  // The flag is already down after one activation, which is what keeps later activations from
  // repeating the first one's server calls.
  EXPECT_FALSE(st.boPrimeiraVez);
  EXPECT_EQ(st.inIdTipNacDel, "1");
  // The lookup by name ignores letter case: the upper-case name finds cdsParamComis. A name that
  // matches no data set gives a null pointer, not an exception.
  EXPECT_EQ(s.dataSet("CDSPARAMCOMIS"), &s.cdsParamComis);
  EXPECT_EQ(s.dataSet("qryfilial")->fieldByName("NMFILIAL").asString(), "Filial Um");
  EXPECT_EQ(s.dataSet("nothing"), nullptr);
  EXPECT_EQ(s.cdsServicoDel.fieldByName("CDARVSERV").editMask, "9.99.999;0;_");
  EXPECT_EQ(s.cdsPesqServico.fieldByName("CDARVSERV").editMask, "9.99.999;0;_");
}

// The help button and F1 open the system's help at the main screen's topic, wherever the focus is.
TEST_F(ScreenTest, TheHelpButtonAndF1OpenTheHelpAtTheScreensContext) {
  openMenu();
  auto in = user();
  in.click("sbtAjuda");
  // The focus is put on a field inside the header so that F1 starts from a control other than the
  // help button.
  in.focus("medNrVoo");
  in.key("medNrVoo", "F1");
  std::vector<std::pair<std::string, int>> shown;
  // The dialog log mixes several kinds of event, so the help entries are picked out before they
  // are compared.
  for (const auto& e : dialogs.log())
    if (e.kind == forms::ScriptedDialogs::Kind::Help) shown.emplace_back(e.text, e.helpContext);
  const std::pair<std::string, int> topic{"DlvHelp.hlp", 10125200};
  // One entry comes from the click and one from the key. A path that opened nothing, opened the
  // help twice or used another context would change this list.
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, int>>{topic, topic}));
  EXPECT_TRUE(dialogs.messageTexts().empty());
}

// The help written for operators explains every message of the three catalogues, and has a page
// for each screen's help context.
TEST(HelpPages, EveryCatalogueMessageAndEveryScreenHasItsPlaceInTheHelp) {
  const std::string folder = std::string(DLV_SOURCE_DIR) + "/docs/help/DlvHelp/";
  // A file that cannot be opened raises nothing here: the stream delivers no characters and the
  // result is an empty string, which the checks on the text then report.
  auto read = [&folder](const std::string& file) {
    std::ifstream in(folder + file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  const std::string messages = read("mensagens.html");
  // Stops the test at once when the message page could not be read, since otherwise every key of
  // every catalogue would be reported as absent.
  ASSERT_FALSE(messages.empty());
  for (const MessageCatalogue* catalogue : {&mainScreenCatalogue(), &reportCatalogue(), &operatorCatalogue()})
    for (const std::string& key : catalogue->keys()) {
      std::string id;  // as HTML writes it
      // Each character is replaced once on its way into the id, so the ampersand of an inserted
      // entity is not escaped again. A key such as a<b is looked up as a&lt;b.
      for (char c : key) id += c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : std::string(1, c);
      // The closing quote is part of the search, so a key that is merely the beginning of a longer
      // one does not count as found.
      EXPECT_NE(messages.find("id=\"" + id + "\""), std::string::npos) << key;
    }
  for (const char* page : {"index.html", "10125200.html", "10101700.html", "tarefas.html"})
    EXPECT_NE(read(page).find("<title>"), std::string::npos) << page;
}

TEST_F(ScreenTest, TheServerConnectionsAreSetUpFromTheLogin) {
  TfrmManutDel& s = openMenu();
  EXPECT_EQ(s.netManuDelivery.serverName(), "Dlv25200.rdmManuDelivery");
  EXPECT_EQ(s.netAutoriza.serverName(), "Gam.rdmAutoriza");
  EXPECT_FALSE(s.netManuDelivery.throwException());
  EXPECT_FALSE(s.netAutoriza.throwException());
  // The two connections differ on purpose: after opening, the delivery connection is live, while
  // the authorisation one has its server name but is not yet connected.
  EXPECT_TRUE(s.netManuDelivery.connected());
  EXPECT_FALSE(s.netAutoriza.connected());
  EXPECT_EQ(s.netManuDelivery.sessionOperator(), "OPER");
  // The handler writes the address into whatever connection it is given. Passing a separate one
  // lets the test read host and port without connecting netAutoriza.
  rpc::TNetConnection probe;
  s.netAutorizaBeforeConnect(probe);
  EXPECT_EQ(probe.host(), "127.0.0.1");
  EXPECT_EQ(probe.port(), 4250);
}

TEST_F(ScreenTest, AtStartTheScreensCommandsAreDisabled) {
  TfrmManutDel& s = openMenu();
  for (forms::SpeedButton* b : {&s.sbtFechamento, &s.sbtCancelDeliv, &s.sbtRecalcDel, &s.sbtCanExpDelSAP,
                                &s.sbtIncluir, &s.sbtAlterar, &s.sbtExcluir})
    EXPECT_FALSE(b->enabled()) << b->name();
  EXPECT_EQ(s.sbtCanExpDelSAP.hint(), "Cancelar Exportação para o SAP");
  EXPECT_EQ(s.sbtRecalcDel.hint(), "Recalcular Delivery");
  EXPECT_FALSE(s.imgFechamento.visible());
  EXPECT_FALSE(s.imgCancFecham.visible());
  EXPECT_FALSE(s.tshPadrao.enabled());
  EXPECT_EQ(s.tshPadrao.caption(), "Serviços do Vôo");
  EXPECT_EQ(s.pgcPadrao.pages().back(), &s.tshPadrao);
  EXPECT_FALSE(s.panObsDelivery.enabled());

  // The expected state of one menu item. An empty shortcut text means that the item must have no
  // shortcut at all.
  struct Item {
    forms::MenuItem* item;
    const char* caption;
    const char* shortcut;
    bool enabled;
  };
  for (const Item& i :
       std::vector<Item>{{&s.mnuDelivery, "&Deliveries do Vôo", "", true},
                         {&s.mnuObsDel, "&Delivery", "", true},
                         {&s.mnuServDel, "D&etalhe do Delivery", "", false},
                         {&s.mnuServVoo, "&Serviços do Vôo", "", false},
                         {&s.mnuCancelDeliv, "Cancelar &Delivery", "Ctrl+C", false},
                         {&s.mnuRecalcDel, "&Recalcular Delivery", "Ctrl+R", false},
                         {&s.mnufechamento, "&Fechar Delivery", "Ctrl+D", false},
                         {&s.mnuCanExpDelSAP, "Cancelar Exportação para o SAP", "Ctrl+S", false}}) {
    EXPECT_EQ(i.item->caption(), i.caption) << i.item->name();
    EXPECT_EQ(i.item->enabled(), i.enabled) << i.item->name();
    // Tests the first character of the text: for an empty string that is the terminating zero,
    // which sends the row to the else branch.
    if (*i.shortcut) {
      // This has to be an ASSERT, because the next line dereferences the optional and doing so
      // without a value is undefined behaviour.
      ASSERT_TRUE(i.item->shortcut().has_value()) << i.item->name();
      EXPECT_EQ(forms::keyText(*i.item->shortcut()), i.shortcut) << i.item->name();
    } else {
      EXPECT_FALSE(i.item->shortcut().has_value()) << i.item->name();
    }
  }
  EXPECT_TRUE(s.mnuDelivery.checked());
  EXPECT_TRUE(s.mnuObsDel.checked());
  EXPECT_THAT(std::vector<std::string>({s.mnuImpArquivo.caption(), s.mnuImpReceita.caption()}),
              ElementsAre("Importar de &Arquivo...", "Importar de Outro &Delivery..."));
  EXPECT_FALSE(s.sbtImp.enabled());
  // These data sets are looked up by name right after opening with no flight chosen, so they must
  // be registered from creation and not when their data first arrives.
  for (const char* name :
       {"qryAgrDeDe", "qryEquipCia", "qryPrefixoCia", "cdsCalcPreco", "cdsGerCodigo", "cdsTipoEmissaoDel",
        "cdsIdSitDel", "cdsGrOperFecha", "cdsPesqObsDel", "cdsPesqObsDel2", "cdsErroServ", "cdsServPlano",
        "cdsVooTrecho", "cdsCompaninha", "cdsPlanoVoo"})
    EXPECT_NE(s.dataSet(name), nullptr) << name;
}

// One origin word, and whether it must be treated as a call from another program that hands over
// its flight.
struct OriginCase {
  const char* origin;
  bool program;
};

class OriginTest : public ScreenTest, public ::testing::WithParamInterface<OriginCase> {};

// The caller exists in all the cases, so it is the origin word alone that decides whether its
// flight is taken.
TEST_P(OriginTest, OnlyProgramInAnyLetterCaseTakesTheCallersFlight) {
  makeCaller();
  TfrmManutDel& s = openProgram(GetParam().origin);
  const ModuleState& st = moduleState();
  if (GetParam().program) {
    // The origin is stored in upper case, so "Programa" and "programa" both end up as "PROGRAMA".
    EXPECT_EQ(st.StLocalCriacao, "PROGRAMA");
    EXPECT_EQ(st.frmOrig, caller.get());
    EXPECT_EQ(s.depData.getDate(), kDate);
    EXPECT_EQ(s.medSgCia.text(), "AB");
    EXPECT_EQ(s.medNrVoo.text(), "1234");
    EXPECT_EQ(s.cbbTrecho.text(), "GRU - GIG");
    EXPECT_THAT(s.cbbTrecho.items(), ElementsAre("GRU - GIG", "GIG - REC", "REC - FOR"));
    // The state keeps codes, not what the user sees: airline "AB" has become "C01" and the leg
    // "GRU - GIG" has become "T01". The later server calls carry these codes, while GetCompaninha
    // is still asked with "AB".
    EXPECT_EQ(st.arCiaVooTre, (std::array<std::string, 3>{"C01", "1234", "T01"}));
    // Moving the focus to the delivery list leaves the airline editor first, whose exit step
    // checks the airline again, then the header, whose exit step loads the deliveries.
    EXPECT_THAT(server.methods(),
                ElementsAre("getParamComis", "GetCompaninha", "GetVooTrecho", "GetCompaninha", "GetDelivery",
                            "getGOCanExpDelSAP", "getGOCanExpDelSAP"));
    EXPECT_EQ(server.callsOf("GetCompaninha")[0].args,
              (std::vector<Variant>{Variant("AB"), Variant("0001"), Variant(kDate)}));
    EXPECT_EQ(server.callsOf("GetVooTrecho")[0].args,
              (std::vector<Variant>{Variant("0001"), Variant("C01"), Variant(kDate), Variant("1234")}));
    EXPECT_EQ(server.callsOf("GetDelivery")[0].args,
              (std::vector<Variant>{Variant("0001"), Variant("C01"), Variant("1234"), Variant("T01"),
                                    Variant(kDate)}));
    EXPECT_EQ(s.cdsDelivery.recordCount(), 2);
    EXPECT_EQ(s.focused(), &s.dbgDelivery);
    EXPECT_TRUE(s.panObsDelivery.enabled());
  } else {
    // An unknown origin is not refused. "outro" is kept as "OUTRO" and the screen opens empty,
    // just as it does from the menu.
    EXPECT_EQ(st.StLocalCriacao, upperCase(GetParam().origin));
    EXPECT_TRUE(s.medSgCia.text().empty());
    EXPECT_EQ(s.cbbTrecho.itemCount(), 0);
    EXPECT_THAT(server.methods(), ElementsAre("getParamComis", "getGOCanExpDelSAP"));
  }
}

INSTANTIATE_TEST_SUITE_P(Origins, OriginTest,
                         ::testing::Values(OriginCase{"PROGRAMA", true}, OriginCase{"Programa", true},
                                           OriginCase{"programa", true}, OriginCase{"MENU", false},
                                           OriginCase{"outro", false}));

// The leg made of XXX and YYY is not among the flight's legs, so no item is selected (index -1)
// and the leg code, the third entry of the array, stays empty. Opening still succeeds.
TEST_F(ScreenTest, ACallersLegThatNamesNoLegOfTheFlightLeavesTheLegUnselected) {
  makeCaller("AB", "1234", "XXX", "YYY");
  TfrmManutDel& s = openProgram();
  EXPECT_EQ(s.cbbTrecho.itemIndex(), -1);
  EXPECT_EQ(moduleState().arCiaVooTre[2], "");
}

struct ScreenSizeCase {
  int width, height;
  forms::WindowState state;
};

class ScreenSizeTest : public ScreenTest, public ::testing::WithParamInterface<ScreenSizeCase> {};

// Both dimensions must match: 640 by 600 shares the width with the maximised case and still opens
// in the normal state.
TEST_P(ScreenSizeTest, OnlyA640By480DisplayMaximisesTheScreen) {
  // The display size has to be in place before the screen is opened, because the window state is
  // read straight after opening.
  dialogs.setScreenSize({GetParam().width, GetParam().height});
  TfrmManutDel& s = openMenu();
  EXPECT_EQ(s.windowState(), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenSizeTest,
                         ::testing::Values(ScreenSizeCase{640, 480, forms::WindowState::Maximized},
                                           ScreenSizeCase{640, 600, forms::WindowState::Normal},
                                           ScreenSizeCase{1024, 768, forms::WindowState::Normal}));

TEST_F(ScreenTest, ASecondEntryOnlyShowsTheScreenAgainAndPutsItBackToNormal) {
  TfrmManutDel& s = openMenu();
  // The airline is typed in as a marker: it would be lost if the second entry created a new screen
  // or filled in the caller's flight.
  s.medSgCia.setText("AB");
  s.setWindowState(forms::WindowState::Maximized);
  const std::size_t callsBefore = server.calls.size();
  // The second caller brings a different flight, so "ZZ" or "9999" appearing in the header would
  // show that it had been taken over.
  makeCaller("ZZ", "9999");
  TfrmManutDel& again = openProgram();
  EXPECT_EQ(&again, &s);
  EXPECT_EQ(s.medSgCia.text(), "AB");
  EXPECT_EQ(s.medNrVoo.text(), "");
  EXPECT_EQ(server.calls.size(), callsBefore);
  EXPECT_EQ(s.windowState(), forms::WindowState::Normal);
  // Although the screen ignores the new flight, the module state does follow the second entry:
  // origin and caller are both replaced.
  EXPECT_EQ(moduleState().StLocalCriacao, "PROGRAMA");
  EXPECT_EQ(moduleState().frmOrig, caller.get());
}

// Regaining the focus is not the first activation, so the branch check and its two server calls
// are not run again and the focus stays on the airline editor.
TEST_F(ScreenTest, SwitchingToAnotherWindowAndBackCallsNothing) {
  TfrmManutDel& s = openMenu();
  const std::size_t callsBefore = server.calls.size();
  s.deactivate();
  s.activate();
  EXPECT_EQ(server.calls.size(), callsBefore);
  EXPECT_EQ(s.focused(), &s.medSgCia);
}

TEST_F(ScreenTest, AFixedBranchDisablesTheBranchControls) {
  // The login must be changed before opening, since the screen takes its branch from there during
  // the first activation.
  house::login().branchFixed = true;
  house::login().branch = "0002";
  TfrmManutDel& s = openMenu();
  EXPECT_EQ(s.medFilial.text(), "0002");
  EXPECT_EQ(s.edtFilial.text(), "Filial Dois");
  EXPECT_FALSE(s.medFilial.enabled());
  EXPECT_FALSE(s.lblFilial.enabled());
  EXPECT_FALSE(s.btpFilial.enabled());
}

TEST_F(ScreenTest, ClosingReleasesTheScreenAndTheNextEntryCreatesANewOne) {
  TfrmManutDel& s = openMenu();
  ASSERT_NE(s.cdsErroServ, nullptr);
  // From here on the reference s must not be used: the screen has been released and currentScreen
  // gives null.
  EXPECT_TRUE(user().close());
  EXPECT_FALSE(moduleState().boStCriado);
  EXPECT_EQ(currentScreen(), nullptr);

  // Opening with a caller shows that a new screen takes the flight over again, unlike a second
  // entry while the screen is still open.
  makeCaller();
  // Clears the calls of the first screen, so that the GetDelivery found below must belong to the
  // new one.
  server.calls.clear();
  TfrmManutDel& fresh = openProgram();
  EXPECT_TRUE(moduleState().boStCriado);
  EXPECT_EQ(fresh.medSgCia.text(), "AB");
  EXPECT_EQ(fresh.cdsDelivery.recordCount(), 2);
  EXPECT_FALSE(server.callsOf("GetDelivery").empty());
}

TEST_F(ScreenTest, AFailedCreationLeavesNoScreenAndTheNextEntryTriesAgain) {
  failConnect = true;
  HostServices services = hostServices();
  services.session = nullptr;  // the screen makes its own link, which cannot be reached
  setHostServices(services);
  // The exception leaves the entry point itself. By then the created flag, the current screen and
  // the cursor must all be back to their idle values, or the next entry would find half a screen.
  EXPECT_THROW(IniProc(Variant()), std::exception);
  EXPECT_FALSE(moduleState().boStCriado);
  EXPECT_EQ(currentScreen(), nullptr);
  EXPECT_EQ(dialogs.cursor(), forms::Cursor::Default);

  failConnect = false;
  // The local copy of the services is reused, so putting the session back and installing the copy
  // again restores the link for the second attempt.
  services.session = &hostConnection;
  setHostServices(services);
  TfrmManutDel& s = openMenu();
  EXPECT_TRUE(moduleState().boStCriado);
  EXPECT_EQ(s.medFilial.text(), "0001");
}

TEST_F(ScreenTest, AServerErrorInTheFirstActivationIsShownAndTheRestIsSkipped) {
  server.fail("getParamComis", "parâmetros indisponíveis");
  // Opening does not throw: the error of the first call ends up as a message, and the permission
  // call that would follow is not made.
  TfrmManutDel& s = openMenu();
  EXPECT_THAT(messages(), ElementsAre("parâmetros indisponíveis"));
  EXPECT_THAT(server.methods(), ElementsAre("getParamComis"));
  EXPECT_FALSE(moduleState().boPrimeiraVez);
  // The first-time flag was cleared despite the error, so activating again does not retry: the
  // list still holds the single failed call.
  s.deactivate();
  s.activate();
  EXPECT_THAT(server.methods(), ElementsAre("getParamComis"));
}

TEST_F(ScreenTest, TheHourglassIsShownWhileTheScreenIsCreatedAndOnEveryLaterEntry) {
  openMenu();
  EXPECT_THAT(dialogs.cursors, ElementsAre(forms::Cursor::Hourglass, forms::Cursor::Default));
  // The recorded cursors add up over both entries, which is why the second expectation repeats the
  // same pair. This entry finds the screen already created and still shows the hourglass.
  openMenu();
  EXPECT_THAT(dialogs.cursors, ElementsAre(forms::Cursor::Hourglass, forms::Cursor::Default,
                                           forms::Cursor::Hourglass, forms::Cursor::Default));
}

TEST_F(ScreenTest, ACallerWithoutTheFlightsDataSetMakesTheCreationFailNamingIt) {
  caller = std::make_unique<forms::Form>(dialogs, "frmOutra");
  // The caller has the date editor but not the flight data set, so the failure comes from the data
  // set and not from a caller that lacks everything.
  caller->add<house::TDateEditPlus>("depProxData").setDate(kDate);
  try {
    openProgram();
    // ADD_FAILURE reports a creation that wrongly succeeded. The try block is used because the
    // text of the exception is checked as well as the throw.
    ADD_FAILURE() << "the creation should have failed";
  } catch (const std::exception& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("cdsVooAtendidos"));
  }
  EXPECT_FALSE(moduleState().boStCriado);
  EXPECT_EQ(currentScreen(), nullptr);
  EXPECT_EQ(dialogs.cursor(), forms::Cursor::Default);
}

TEST_F(ScreenTest, AnUnknownCallerReferenceWithOriginProgramIsRefused) {
  // The parameter has the right shape, an origin and a reference, but 99 refers to no known
  // caller. With origin PROGRAMA that is an error, not an opening without a flight.
  EXPECT_THROW(IniProc(Variant(Variant::Array{Variant("PROGRAMA"), Variant(std::int64_t{99})})),
               std::invalid_argument);
  EXPECT_FALSE(moduleState().boStCriado);
}

TEST_F(ScreenTest, AnUnknownLoginBranchStopsTheFirstActivationOnTheBranchEditor) {
  house::login().branch = "9";
  TfrmManutDel& s = openMenu();
  // The branch is padded to four digits before it is looked up, so "9" is shown as "0009".
  EXPECT_EQ(s.medFilial.text(), "0009");
  EXPECT_THAT(messages(), ElementsAre("Filial não cadastrada."));
  EXPECT_EQ(s.focused(), &s.medFilial);
  EXPECT_TRUE(server.calls.empty());
  // This value is set even though the first activation stopped at the branch and made no server
  // call.
  EXPECT_EQ(moduleState().inIdTipNacDel, "1");
}

TEST_F(ScreenTest, IniProcRefusesAParameterThatIsNeitherNullNorAPair) {
  // An array with the origin alone lacks the second element, so it is refused before any screen
  // exists.
  EXPECT_THROW(IniProc(Variant(Variant::Array{Variant("MENU")})), std::invalid_argument);
  EXPECT_EQ(currentScreen(), nullptr);
}

}  // namespace
}  // namespace dlv::module::test
