// The flight-plan leg of the current delivery (cdsPlanoVoo): its equipment and registration,
// checked against the airline's catalogues at the branch and kept consistent with each other,
// and sent to the server when the leg is posted.
//
// Check marks: the tags of dbeSgEquip and dbeSgPrefixo, 1 while the field's value changed since
// it was last taken from a catalogue (it is checked when the field is left or the leg posted).
#include "core/abort.h"
#include "core/house_routines.h"
#include "db/lookups.h"
#include "house/messages.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {

void TfrmManutDel::btpEquipBeforePesq() {
  db::lookups::openEquipCia(qryEquipCia, medFilial.text(), moduleState().arCiaVooTre[0], true, "");
}

void TfrmManutDel::btpPrefixoBeforePesq() {
  db::lookups::openPrefixoCia(qryPrefixoCia, medFilial.text(), moduleState().arCiaVooTre[0], true, "");
}

void TfrmManutDel::btpEquipAfterPesq() {
  if (cdsPlanoVoo.state() == DataSetState::Browse) cdsPlanoVoo.edit();
  dbeSgEquip.setText(qryEquipCia.fieldByName("SGEQUIP").asString());
  cdsPlanoVoo.fieldByName("CDEQUIP").setValue(qryEquipCia.fieldByName("CDEQUIP").value());
  dbeSgEquip.tag = 0;
  dbeSgPrefixo.tag = 0;
}

void TfrmManutDel::btpPrefixoAfterPesq() {
  if (cdsPlanoVoo.state() == DataSetState::Browse) cdsPlanoVoo.edit();
  cdsPlanoVoo.fieldByName("CDEQUIP").setValue(qryPrefixoCia.fieldByName("CDEQUIP").value());
  cdsPlanoVoo.fieldByName("SGEQUIP").setValue(qryPrefixoCia.fieldByName("SGEQUIP").value());
  cdsPlanoVoo.fieldByName("SGPREFIXO").setValue(qryPrefixoCia.fieldByName("SGPREFIXO").value());
  dbeSgEquip.tag = 0;
  dbeSgPrefixo.tag = 0;
}

void TfrmManutDel::dbeSgEquipChange() {
  if (cdsPlanoVoo.editing()) cdsPlanoVoo.fieldByName("SGPREFIXO").clear();
}

void TfrmManutDel::cdsPlanoVooSGEQUIPChange() {
  if (cdsPlanoVoo.editing()) dbeSgPrefixo.setText({});
  dbeSgEquip.tag = 1;
}

void TfrmManutDel::cdsPlanoVooSGPREFIXOChange() { dbeSgPrefixo.tag = 1; }

void TfrmManutDel::dbeSgEquipExit() {
  if (dbeSgEquip.tag != 1) return;
  if (EmptyString(dbeSgEquip.text())) {
    focusOn(dbeSgEquip);
    msgPadrao.Erro("Equip_Vaz");
  }
  db::lookups::openEquipCia(qryEquipCia, medFilial.text(), moduleState().arCiaVooTre[0], false,
                            dbeSgEquip.text());
  if (qryEquipCia.isEmpty()) {
    focusOn(dbeSgEquip);
    msgPadrao.Erro("Equip_Inv");
  }
  qryEquipCia.dataSet().first();
  btpEquipAfterPesq();
}

void TfrmManutDel::dbeSgPrefixoExit() {
  if (dbeSgPrefixo.tag != 1) return;
  if (EmptyString(dbeSgPrefixo.text())) {
    if (EmptyString(dbeSgEquip.text()) && !dbeSgEquip.focused()) focusOn(dbeSgEquip);
    return;
  }
  db::lookups::openPrefixoCia(qryPrefixoCia, medFilial.text(), moduleState().arCiaVooTre[0], false,
                              dbeSgPrefixo.text());
  if (qryPrefixoCia.isEmpty()) {
    focusOn(dbeSgPrefixo);
    msgPadrao.Erro("Prefixo_Inv");
  }
  qryPrefixoCia.dataSet().first();
  btpPrefixoAfterPesq();
}

void TfrmManutDel::cdsPlanoVooBeforePost() {
  dbeSgEquipExit();
  dbeSgPrefixoExit();
  if (save.passBillingPeriod(&cdsPlanoVoo)) return;
  if (ClientDataSet* current = currentDataSet(); current && current->editing()) current->cancel();
  abortSilently();
}

void TfrmManutDel::cdsPlanoVooAfterPost() { save.afterLegPost(); }

void TfrmManutDel::cdsPlanoVooAfterCancel() {
  dbeSgEquip.tag = 0;
  dbeSgPrefixo.tag = 0;
}

void TfrmManutDel::dtsPlanoVooStateChange() {
  if (cdsPlanoVoo.state() == DataSetState::Edit) {
    save.rememberLegAtEdit();
    editLinesWithPage();
  }
  applyPageEditRule();
}

}  // namespace dlv::module
