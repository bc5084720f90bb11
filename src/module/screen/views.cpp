// The main screen's views (deliveries, details, flight services), which data set the base
// screen's toolbar acts on, and the enabling of the commands, tabs and panels.
#include "house/login.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {

bool TfrmManutDel::deliveryViewShown() const {
  // Both levels are tested because pgcDelivery keeps its active tab while the flight services page
  // is in front; the inner test alone would still be true there.
  return pgcPadrao.activePage() == &tshDelivery && pgcDelivery.activePage() == &tshObsDel;
}

bool TfrmManutDel::detailsViewShown() const {
  return pgcPadrao.activePage() == &tshDelivery && pgcDelivery.activePage() == &tshServDel;
}

bool TfrmManutDel::flightServicesShown() const { return pgcPadrao.activePage() == &tshPadrao; }

// Wider than editingCurrent(): on the delivery page an edit of the delivery counts on either tab,
// and an edit of the leg in cdsPlanoVoo counts while the details are shown.
bool TfrmManutDel::editingPage() const {
  if (editingCurrent()) return true;
  if (pgcPadrao.activePage() != &tshDelivery) return false;
  return (cdsDelivery.active() && cdsDelivery.editing()) ||
         (detailsViewShown() && cdsPlanoVoo.active() && cdsPlanoVoo.editing());
}

void TfrmManutDel::editLinesWithPage() {
  // An empty list is left alone (editing it would insert a line), and so is an invoiced line,
  // which refuses every edit: the page's Confirm and Cancel follow the delivery and the leg then.
  if (cdsServicoDel.state() == DataSetState::Browse && !cdsServicoDel.isEmpty() &&
      servicoValue("CDFILIALNF").empty())
    cdsServicoDel.edit();
}

void TfrmManutDel::loadGOCanExpDelSAP() {
  house::ShowAvi avi(*this, house::kAviScreen);
  cdsGOCanExpDelSAP.loadPacket(
      callServer("getGOCanExpDelSAP", {medFilial.text(), house::Operador()}).packetRef());
}

void TfrmManutDel::applyCanExpDelSAPRule() {
  // The answer's content is not read here: having at least one row is what grants the permission.
  const bool allowed = cdsGOCanExpDelSAP.active() && !cdsGOCanExpDelSAP.isEmpty();
  sbtCanExpDelSAP.setEnabled(!editingPage() && allowed && deliveryViewShown() &&
                             deliveryValue("IDDELIEXPSAP") == "S");
  // The menu item copies the button's state, so the rule is written once; the other commands on
  // this screen follow the same pattern.
  mnuCanExpDelSAP.setEnabled(sbtCanExpDelSAP.enabled());
}

void TfrmManutDel::setMenuChecks() {
  mnuDelivery.setChecked(pgcPadrao.activePage() == &tshDelivery);
  mnuObsDel.setChecked(deliveryViewShown());
  mnuServDel.setChecked(detailsViewShown());
  mnuServVoo.setChecked(flightServicesShown());
}

// One server call fills two data sets: the first packet holds the service lines, the second the
// flight plan. The length is checked before either is loaded, so a short answer throws and leaves
// both as they were.
void TfrmManutDel::loadServicoDel() {
  const ModuleState& st = moduleState();
  const Variant result =
      callServer("GetServicoDel", {medFilial.text(), deliveryValue("NRDELIVERY"), st.arCiaVooTre[0],
                                   st.arCiaVooTre[1], st.arCiaVooTre[2], flightDate()});
  const auto& parts = result.arrayRef();
  if (parts.size() < 2)
    throw std::runtime_error(
        "GetServicoDel: expected an array of two data packets (service lines, flight plan)");
  cdsServicoDel.loadPacket(parts[0].packetRef());
  cdsPlanoVoo.loadPacket(parts[1].packetRef());
}

void TfrmManutDel::cdsServicoDelAfterScroll() {
  // A line is open when the delivery is in situation "1", a line exists, that line is not in
  // situation "3" and IDDELIEXPSAP is "N". The empty test comes before the line's value is read.
  const bool open = deliveryValue("IDSITDEL") == "1" && !cdsServicoDel.isEmpty() &&
                    servicoValue("IDSITSERSP") != "3" && deliveryValue("IDDELIEXPSAP") == "N";
  sbtCancelDeliv.setEnabled(!editingPage() && open);
  mnuCancelDeliv.setEnabled(sbtCancelDeliv.enabled());
  // Grid editing goes by `open` alone, without editingPage(), so the grid does not lock itself
  // while one of its lines is being edited.
  dbgServDelivery.options.editing = open;
  sbtIncluir.setEnabled(open);
  sbtAlterar.setEnabled(open);
  mnuIncluir.setEnabled(sbtIncluir.enabled());
  mnuAlterar.setEnabled(sbtAlterar.enabled());
  applyClosingAndRecalcRules();
}

void TfrmManutDel::pgcPadraoEnter() {
  loadGOCanExpDelSAP();
  applyCanExpDelSAPRule();
}

// Sets the commands by the delivery first, then binds the toolbar's data set and loads the page.
// On the delivery page pgcDeliveryChange runs last and replaces the general cancel state with the
// rule of the active tab.
void TfrmManutDel::pgcPadraoChange() {
  const bool editing = editingPage();
  const bool notServVoo = !flightServicesShown();
  const std::string sit = deliveryValue("IDSITDEL");
  sbtCancelDeliv.setEnabled(!editing && notServVoo && sit == "1" && deliveryValue("IDDELIEXPSAP") == "N");
  mnuCancelDeliv.setEnabled(sbtCancelDeliv.enabled());
  // Situation "4" stays enabled because the same button then cancels the closing, as
  // ConfigFechaDel dresses it.
  sbtFechamento.setEnabled(!editing && notServVoo && (sit == "1" || sit == "4"));
  mnufechamento.setEnabled(sbtFechamento.enabled());
  applyCanExpDelSAPRule();
  setMenuChecks();
  if (pgcPadrao.activePage() == &tshDelivery) {
    // dtsPadrao decides which data set the base screen's toolbar works on, so it has to follow the
    // visible tab.
    dtsPadrao.setDataSet(pgcDelivery.activePage() == &tshServDel ? &cdsServicoDel : &cdsDelivery);
    pgcDeliveryChange();
  } else if (flightServicesShown()) {
    dtsPadrao.setDataSet(&cdsServPlano);
    loadServPlano();
  }
}

// The rule for cancelling a whole delivery. It looks at no service line, unlike
// cdsServicoDelAfterScroll, which judges the current line.
void TfrmManutDel::setCancelDelivFromDelivery() {
  sbtCancelDeliv.setEnabled(!editingPage() && deliveryValue("IDSITDEL") == "1" &&
                            deliveryValue("IDDELIEXPSAP") == "N");
  mnuCancelDeliv.setEnabled(sbtCancelDeliv.enabled());
}

// The cancel command serves both tabs: it acts on the delivery under "CAN_DEV" and on a service
// line under "CAN_IT", so text, data set and enabling rule switch together.
void TfrmManutDel::pgcDeliveryChange() {
  if (pgcDelivery.activePage() == &tshObsDel) {
    const std::string& text = msgPadrao.Msg("CAN_DEV");
    sbtCancelDeliv.setHint(text);
    mnuCancelDeliv.setCaption(text);
    dtsPadrao.setDataSet(&cdsDelivery);
    setCancelDelivFromDelivery();
    sbtAlterar.setEnabled(false);
  } else if (pgcDelivery.activePage() == &tshServDel) {
    const std::string& text = msgPadrao.Msg("CAN_IT");
    sbtCancelDeliv.setHint(text);
    mnuCancelDeliv.setCaption(text);
    dtsPadrao.setDataSet(&cdsServicoDel);
    // active() is tested first because cdsDeliveryAfterScroll closes the lines on each move; a
    // closed set then gives false before any line value is read.
    const bool lineOk = deliveryValue("IDSITDEL") == "1" && cdsServicoDel.active() &&
                        !cdsServicoDel.isEmpty() && servicoValue("IDSITSERSP") != "3" &&
                        deliveryValue("IDDELIEXPSAP") == "N";
    sbtCancelDeliv.setEnabled(!editingPage() && lineOk);
    mnuCancelDeliv.setEnabled(sbtCancelDeliv.enabled());
    sbtAlterar.setEnabled(lineOk);
    loadServicoDel();
  }
  mnuAlterar.setEnabled(sbtAlterar.enabled());
  setMenuChecks();
  // The date and equipment controls of the header follow the cancel permission on this tab, read
  // here after the lines were loaded.
  if (pgcDelivery.activePage() == &tshServDel) {
    for (forms::Control* c :
         std::initializer_list<forms::Control*>{&lblDtMovimento, &depDtEmisDel, &lblEquip, &dbeSgEquip,
                                                &btpEquip, &lblPrefixo, &dbeSgPrefixo, &btpPrefixo})
      c->setEnabled(sbtCancelDeliv.enabled());
  }
  // Recalculation needs the parameter to be exactly "S", whereas dtsPadraoStateChange accepts
  // anything but "N" for inserting lines.
  sbtRecalcDel.setEnabled(paramValue("IDALTERDELIV") == "S" && deliveryValue("IDSITDEL") == "1" &&
                          pgcDelivery.activePage() == &tshServDel && !cdsServicoDel.editing());
  mnuRecalcDel.setEnabled(sbtRecalcDel.enabled());
  applyCanExpDelSAPRule();
}

void TfrmManutDel::dtsPadraoStateChange() {
  // The base goes first because the lines below correct the button states it sets; in the other
  // order it could undo them.
  house::TfrmPadraoGrid::dtsPadraoStateChange();
  const std::string sit = deliveryValue("IDSITDEL");
  // When the details view shows a delivery in situation "1" and the parameter is not "N", the
  // base's choice for insert and change stands. Otherwise insert is off, and change still depends
  // on there being a line on the details tab that is not being edited.
  if (!(detailsViewShown() && paramValue("IDALTERDELIV") != "N" && sit == "1")) {
    sbtIncluir.setEnabled(false);
    sbtAlterar.setEnabled(!cdsServicoDel.editing() && cdsServicoDel.active() && !cdsServicoDel.isEmpty() &&
                          pgcDelivery.activePage() == &tshServDel && !flightServicesShown() &&
                          deliveryValue("IDDELIEXPSAP") == "N");
  }
  sbtExcluir.setEnabled(false);
  const bool open = sit == "1";
  forms::SetChildEnabled(fpnObsDelivery, open);
  forms::SetChildEnabled(Panel6, open);
  forms::SetChildEnabled(panBotoes, open);
  mnuIncluir.setEnabled(sbtIncluir.enabled());
  mnuExcluir.setEnabled(sbtExcluir.enabled());
  mnuAlterar.setEnabled(sbtAlterar.enabled());
  // Runs last so that an edit in progress overrides the button states set above.
  applyPageEditRule();
}

void TfrmManutDel::applyPageEditRule() {
  // The base goes by the current data set alone; the page is being edited when its delivery or
  // leg is, too.
  const bool editing = editingPage();
  sbtConfirmar.setEnabled(editing);
  sbtCancelar.setEnabled(editing);
  sbtVerificar.setEnabled(!editing);
  sbtImprimir.setEnabled(!editing);
  mnuOrdenar.setEnabled(!editing);
  // No other line is started or changed while the page's edit waits to be confirmed.
  if (editing) {
    sbtIncluir.setEnabled(false);
    sbtAlterar.setEnabled(false);
    sbtExcluir.setEnabled(false);
  }
  // The menu items are copied only now, after the last change to the buttons, or they would show a
  // state already overruled.
  for (auto [item, button] : {std::pair{&mnuConfirmar, &sbtConfirmar}, std::pair{&mnuCancelar, &sbtCancelar},
                              std::pair{&mnuVerificar, &sbtVerificar}, std::pair{&mnuIncluir, &sbtIncluir},
                              std::pair{&mnuAlterar, &sbtAlterar}, std::pair{&mnuExcluir, &sbtExcluir}})
    item->setEnabled(button->enabled());
  forms::SetChildEnabled(panDelivery, !editing);
  // The branch name is never typed into.
  edtFilial.setEnabled(false);
  // The branch can be chosen only when ModuFili() is false and no edit is waiting.
  const bool branchFree = !house::ModuFili() && !editing;
  lblFilial.setEnabled(branchFree);
  medFilial.setEnabled(branchFree);
  btpFilial.setEnabled(branchFree);

  // During an edit the active tabs stay enabled and the others lock. Editing on the details tab
  // leaves tshDelivery and tshServDel on, with tshObsDel and tshPadrao off.
  tshDelivery.setEnabled(!editing || pgcPadrao.activePage() == &tshDelivery);
  tshServDel.setEnabled(!editing || pgcDelivery.activePage() == &tshServDel);
  tshObsDel.setEnabled(!editing || pgcDelivery.activePage() == &tshObsDel);
  tshPadrao.setEnabled(!editing || pgcPadrao.activePage() == &tshPadrao);
  mnuDelivery.setEnabled(tshDelivery.enabled());
  mnuObsDel.setEnabled(tshObsDel.enabled());
  mnuServDel.setEnabled(tshServDel.enabled());
  mnuServVoo.setEnabled(tshPadrao.enabled());
}

// Both pages are set before pgcPadraoChange is called, since it reads them to choose the data set
// and what to load.
void TfrmManutDel::mnuObsDelClick() {
  pgcPadrao.setActivePage(&tshDelivery);
  pgcDelivery.setActivePage(&tshObsDel);
  pgcPadraoChange();
  setMenuChecks();
}

void TfrmManutDel::mnuServDelClick() {
  pgcPadrao.setActivePage(&tshDelivery);
  pgcDelivery.setActivePage(&tshServDel);
  pgcPadraoChange();
  setMenuChecks();
}

void TfrmManutDel::mnuServVooClick() {
  pgcPadrao.setActivePage(&tshPadrao);
  pgcPadraoChange();
  setMenuChecks();
}

void TfrmManutDel::sbtVerificarClick() {
  // Refreshed before the views, because applyCanExpDelSAPRule reads these rows when the delivery
  // list scrolls.
  loadGOCanExpDelSAP();
  // The three views exclude one another, so a single refresh reloads at most one of them.
  if (deliveryViewShown()) {
    cdsDelivery.close();
    house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Veri_Delivey"));
    loadDelivery();
  }
  if (detailsViewShown()) {
    house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Veri_PlanVoo"));
    loadServicoDel();
  }
  if (flightServicesShown()) loadServPlano();
}

}  // namespace dlv::module
