// The flight header: branch, flight-plan date, airline, flight and leg, their checks and
// lookups, the clearing cascade, and the load of the leg's deliveries when the header is left.

#include "core/house_routines.h"
#include "db/lookups.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {

// An empty date becomes a null Variant, and the server calls receive it in that form.
Variant TfrmManutDel::flightDate() const {
  if (auto d = depData.getDate()) return Variant(*d);
  return Variant();
}

// Emptiness is judged on the text as typed, before Ajusta rewrites it, so a blank branch skips the
// lookup whatever Ajusta returns.
void TfrmManutDel::Vd_Filial() {
  const bool wasEmpty = medFilial.text().empty();
  medFilial.setText(Ajusta(medFilial.text(), db::lookups::kFilialWidth));
  if (wasEmpty) return;
  try {
    db::lookups::openFilial(qryfilial, Variant(medFilial.text()));
    if (qryfilial.isEmpty()) house::MensErro(dialogs(), msgPadrao.Msg("Filial_ncad"));
    edtFilial.setText(qryfilial.fieldByName("NMFILIAL").asString());
  } catch (...) {
    // Puts the user back on the branch field and passes the error on, so medFilialExit does not go
    // on to loadParamComis for a branch that failed its check.
    focusOn(medFilial);
    throw;
  }
}

// Top of the clearing cascade: the branch or the date clears the airline, medSgCiaChange clears
// the flight number and medNrVooChange the legs, since each lookup takes the earlier fields as
// arguments.
void TfrmManutDel::medFilialChange() {
  edtFilial.clear();
  medSgCia.clear();
}

void TfrmManutDel::medFilialExit() {
  Vd_Filial();
  loadParamComis();
}

void TfrmManutDel::btpFilialBeforePesq() { db::lookups::openFilial(qryfilial, Variant()); }

// The name is written after the branch code because medFilialChange, the code field's change
// handler, blanks the name. The other order could lose it.
void TfrmManutDel::btpFilialAfterPesq() {
  const ClientDataSet& rows = qryfilial.dataSet();
  const std::string name = rows.fieldByName("NMFILIAL").asString();
  medFilial.setText(rows.fieldByName("CDFILIAL").asString());
  edtFilial.setText(name);
  loadParamComis();
}

void TfrmManutDel::depDataChange() { medSgCia.clear(); }

void TfrmManutDel::depDataExit() { depData.CheckValidDate(); }

void TfrmManutDel::medSgCiaChange() { medNrVoo.clear(); }

// Checks a typed airline by asking the server for that one code under the current branch and date,
// then finishes through btpCiaAfterPesq, the same step a pick from the search list ends in. An
// empty field makes no call.
void TfrmManutDel::medSgCiaExit() {
  if (medSgCia.text().empty()) return;
  cdsCompaninha.loadPacket(
      callServer("GetCompaninha", {medSgCia.text(), medFilial.text(), flightDate()}).packetRef());
  if (cdsCompaninha.isEmpty()) {
    focusOn(medSgCia);
    house::MensErro(dialogs(), msgPadrao.Msg("Cia_Inv"));
  }
  btpCiaAfterPesq();
}

void TfrmManutDel::btpCiaBeforePesq() {
  cdsCompaninha.close();
  house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Veri_Cia"));
  // "TODASCIAS" travels in the position where medSgCiaExit sends the typed code.
  cdsCompaninha.loadPacket(
      callServer("GetCompaninha", {"TODASCIAS", medFilial.text(), flightDate()}).packetRef());
}

void TfrmManutDel::btpCiaAfterPesq() {
  medSgCia.setText(cdsCompaninha.fieldByName("SGCIA").asString());
  // The screen shows SGCIA, but the key uses CDCIA. Slot 0 of arCiaVooTre must be filled here
  // before flights, deliveries or services are requested, as those calls send it.
  mutableModuleState().arCiaVooTre[0] = cdsCompaninha.fieldByName("CDCIA").asString();
}

void TfrmManutDel::medNrVooChange() { cbbTrecho.clearItems(); }

void TfrmManutDel::medNrVooExit() {
  if (medNrVoo.text().empty()) return;
  cdsVooTrecho.loadPacket(callServer("GetVooTrecho", {medFilial.text(), moduleState().arCiaVooTre[0],
                                                      flightDate(), medNrVoo.text()})
                              .packetRef());
  if (cdsVooTrecho.isEmpty()) {
    focusOn(medNrVoo);
    house::MensErro(dialogs(), msgPadrao.Msg("Voo_Inv"));
  }
  btpVooAfterPesq();
}

void TfrmManutDel::btpVooBeforePesq() {
  cdsVooTrecho.close();
  house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Veri_VooTrecho"));
  // "T" takes the position of the flight number that medNrVooExit sends.
  cdsVooTrecho.loadPacket(
      callServer("GetVooTrecho", {medFilial.text(), moduleState().arCiaVooTre[0], flightDate(), "T"})
          .packetRef());
}

void TfrmManutDel::btpVooAfterPesq() {
  const std::string nrVoo = cdsVooTrecho.fieldByName("NRVOO").asString();
  medNrVoo.setText(nrVoo);
  // Read before the list is cleared: a leg already in the box wins, and otherwise the current
  // row's leg is used.
  const std::string legText =
      !cbbTrecho.text().empty() ? cbbTrecho.text() : cdsVooTrecho.fieldByName("SGTRECHO").asString();
  // The loaded rows may cover several flights, so the filter limits the loop to the chosen one. It
  // is switched off again on both the normal and the failing path, or later readers would see only
  // this flight's rows.
  cdsVooTrecho.setFilter("NRVOO = '" + nrVoo + "'");
  try {
    cdsVooTrecho.setFiltered(true);
    cbbTrecho.clearItems();
    for (cdsVooTrecho.first(); !cdsVooTrecho.eof(); cdsVooTrecho.next()) {
      // Each entry owns a TTrecho with its codes, so a later selection finds the leg code without
      // going back to the data set.
      cbbTrecho.addItem(cdsVooTrecho.fieldByName("SGTRECHO").asString(),
                        std::make_unique<TTrecho>(cdsVooTrecho.fieldByName("CDCIA").asString(),
                                                  cdsVooTrecho.fieldByName("NRVOO").asString(),
                                                  cdsVooTrecho.fieldByName("CDTRECHO").asString()));
    }
    // With legs "AAA-BBB" and "BBB-CCC" and the remembered text "BBB-CCC", index 1 is selected and
    // slot 2 of the key takes that leg's CDTRECHO.
    cbbTrecho.setItemIndex(cbbTrecho.indexOf(legText));
  } catch (...) {
    cdsVooTrecho.setFiltered(false);
    throw;
  }
  cdsVooTrecho.setFiltered(false);
  ModuleState& st = mutableModuleState();
  st.arCiaVooTre[1] = nrVoo;
  // A remembered leg text that names none of the flight's legs leaves no selection: the leg code
  // of the key then keeps its previous value.
  if (const int index = cbbTrecho.itemIndex(); index >= 0) {
    if (auto* leg = cbbTrecho.itemObjectAs<TTrecho>(index)) st.arCiaVooTre[2] = leg->stCdTrecho;
  }
}

void TfrmManutDel::cbbTrechoChange() {
  const int index = cbbTrecho.itemIndex();
  if (index < 0) return;
  if (auto* leg = cbbTrecho.itemObjectAs<TTrecho>(index))
    mutableModuleState().arCiaVooTre[2] = leg->stCdTrecho;
}

// Entering the header makes everything loaded for the old flight stale, so the four data sets are
// closed, the notes tab is brought forward and the commands are switched off until panDeliveryExit
// loads again.
void TfrmManutDel::panDeliveryEnter() {
  cdsServPlano.close();
  cdsServicoDel.close();
  cdsPlanoVoo.close();
  cdsDelivery.close();
  pgcPadrao.setActivePage(&tshDelivery);
  pgcDelivery.setActivePage(&tshObsDel);
  tshDelivery.setEnabled(true);
  tshObsDel.setEnabled(true);
  tshPadrao.setEnabled(false);
  tshServDel.setEnabled(false);
  // Menu items copy the state of their tabs, so these lines must follow the tab settings above.
  mnuDelivery.setEnabled(tshDelivery.enabled());
  mnuObsDel.setEnabled(tshObsDel.enabled());
  mnuServDel.setEnabled(tshServDel.enabled());
  mnuServVoo.setEnabled(tshPadrao.enabled());
  for (forms::SpeedButton* b : {&sbtCanExpDelSAP, &sbtCancelDeliv, &sbtFechamento}) b->setEnabled(false);
  for (forms::MenuItem* m : {&mnuCanExpDelSAP, &mnuCancelDeliv, &mnufechamento}) m->setEnabled(false);
  panObsDelivery.setEnabled(false);
}

// Depends on the three arCiaVooTre slots: airline, flight and leg, as left by the lookups and by
// cbbTrechoChange.
void TfrmManutDel::loadDelivery() {
  const ModuleState& st = moduleState();
  cdsDelivery.loadPacket(callServer("GetDelivery", {medFilial.text(), st.arCiaVooTre[0], st.arCiaVooTre[1],
                                                    st.arCiaVooTre[2], flightDate()})
                             .packetRef());
}

void TfrmManutDel::panDeliveryExit() {
  // Focus moves first, so the user is already on the field at fault when the message comes.
  auto refuse = [this](forms::Control& control, const char* key) {
    focusOn(control);
    house::MensErro(dialogs(), msgPadrao.Msg(key));
  };
  if (medFilial.text().empty()) refuse(medFilial, "Filial_NI");
  if (depData.empty()) refuse(depData, "Data_Vaz");
  if (medSgCia.text().empty()) refuse(medSgCia, "Cia_Vaz");
  if (medNrVoo.text().empty()) refuse(medNrVoo, "Voo_Vaz");
  cdsDelivery.close();
  loadDelivery();
  panObsDelivery.setEnabled(true);
  fpnObsDelivery.SetRichEdit(&dbrObsDelivery);
  // Called directly to work out again the tabs, menus and fields that panDeliveryEnter had
  // switched off.
  dtsPadraoStateChange();
}

}  // namespace dlv::module
