// The service lines' grid: its drawing and situation texts, the keys of the screen's grids, the
// column exit and cell buttons, and the enabling that follows the lines' moves and states.
#include "core/abort.h"
#include "db/lookups.h"
#include "forms/keys.h"
#include "house/controls.h"
#include "house/messages.h"
#include "house/pesquisa.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "module/screen/situation_cell.h"

namespace dlv::module {
namespace {

// The quantities whose typing is a change of the delivery.
bool isBilledOrStandBy(const Field* field) {
  // The grid may have no selected field, so both helpers take a null pointer and answer false.
  if (!field) return false;
  const std::string& n = field->name();
  return n == "QTSERFATSP" || n == "QTSESBYUTSP" || n == "QTSESBYNUTSP";
}

bool isField(const Field* field, std::string_view name) { return field && field->name() == name; }

}  // namespace

// Connects the grid, the line fields and the data set events to their handlers. The fields are
// fetched by name here, so the lines' fields must exist before this runs. The column rules are
// applied once at the end because no state change has done it yet.
void TfrmManutDel::wireServiceEvents() {
  // With default drawing off, dbgServDeliveryDrawColumnCell has to paint the cells itself.
  dbgServDelivery.defaultDrawing = false;
  dbgServDelivery.options.editing = true;
  dbgServDelivery.options.titles = true;
  dbgServDelivery.options.tabs = true;
  dbgServDelivery.options.alwaysShowSelection = true;
  dbgServDelivery.options.confirmDelete = true;
  dbgServDelivery.options.cancelOnExit = true;
  dbgServDelivery.setHint(msgPadrao.Msg("Hint_ServDel"));
  dbgServDelivery.onDrawColumnCell = [this](forms::DBGrid& g, forms::Canvas& c, const forms::Rect& r, int,
                                            forms::Column& col, forms::DrawState s) {
    dbgServDeliveryDrawColumnCell(g, c, r, col, s);
  };
  dbgServDelivery.onColExit = [this](forms::DBGrid&) { dbgServDeliveryColExit(); };
  dbgServDelivery.onEditButtonClick = [this](forms::DBGrid&) { dbgServDeliveryEditButtonClick(); };

  cdsServicoDel.fieldByName("IDSITSERSP").onGetText = [this](Field& f, std::string& t, bool) {
    cdsServicoDelIDSITSERSPGetText(f, t);
  };
  cdsServicoDel.fieldByName("CDARVSERV").onChange = [this](Field&) { cdsServicoDelCDARVSERVChange(); };
  cdsServicoDel.fieldByName("QTATUAPRODSP").onChange = [this](Field&) { cdsServicoDelQTATUAPRODSPChange(); };
  dtsServicoDel.onStateChange = [this](DataSource&) { dtsServicoDelStateChange(); };
  // The service search shares the lines' handler, so a state change of the search also refreshes
  // the buttons and column rules.
  dtsPesqServico.onStateChange = [this](DataSource&) { dtsServicoDelStateChange(); };
  cdsServicoDel.afterInsert = [this](ClientDataSet&) { cdsServicoDelAfterInsert(); };
  cdsServicoDel.afterCancel = [this](ClientDataSet&) { cdsServicoDelAfterCancel(); };
  cdsServicoDel.beforeInsert = [this](ClientDataSet&) { cdsServicoDelBeforeInsert(); };
  cdsServicoDel.beforeEdit = [this](ClientDataSet&) { cdsServicoDelBeforeEdit(); };
  cdsServicoDel.beforePost = [this](ClientDataSet&) { cdsServicoDelBeforePost(); };
  cdsServicoDel.afterPost = [this](ClientDataSet&) { cdsServicoDelAfterPost(false); };
  // A deletion is stored by the same step as a post. The flag matters when the store fails: a
  // posted line goes back into edit, a deletion does not.
  cdsServicoDel.afterDelete = [this](ClientDataSet&) { cdsServicoDelAfterPost(true); };
  cdsServicoDel.beforeDelete = [this](ClientDataSet&) { cdsServicoDelBeforeDelete(); };
  sbtRecalcDel.setGlyph("recalcular");
  sbtRecalcDel.onClick = [this](forms::Control&) { sbtRecalcDelClick(); };
  applyServiceColumnRules();
}

// The colour comes from the IDSITSERSP of the row being drawn, whichever column the cell belongs
// to, not from the current record.
void TfrmManutDel::dbgServDeliveryDrawColumnCell(forms::DBGrid& grid, forms::Canvas& canvas,
                                                 const forms::Rect& rect, forms::Column& column,
                                                 forms::DrawState state) {
  drawSituationCell(canvas, rect, state, serviceSituationColor(grid.rowValue("IDSITSERSP")),
                    forms::clHighlightText, grid.rowText(column));
}

// Only the displayed text changes: code 3 shows the message SitSe_3 while the field keeps "3",
// which the button rules compare against. An empty code leaves the text as it came.
void TfrmManutDel::cdsServicoDelIDSITSERSPGetText(Field& field, std::string& text) {
  if (cdsServicoDel.isEmpty()) return;
  const std::string code = field.asString();
  if (code.empty()) return;
  text = msgPadrao.Msg("SitSe_" + code);
}

// If the grid has no column for the field, the focus still goes to the grid and the selected
// column stays as it was. The checks call this before raising their error, so the user lands on
// the cell to correct.
void TfrmManutDel::focusServiceColumn(std::string_view field) {
  focusOn(dbgServDelivery);
  if (const int index = house::IndiceCol(dbgServDelivery, field); index >= 0)
    dbgServDelivery.setSelectedIndex(index);
}

// Looks the code up as soon as the user leaves its column, but only on a new line, where the code
// can be typed. An empty code is let through here and refused at the post.
void TfrmManutDel::dbgServDeliveryColExit() {
  if (cdsServicoDel.state() != DataSetState::Insert) return;
  if (!isField(dbgServDelivery.selectedField(), "CDARVSERV")) return;
  if (cdsServicoDel.fieldByName("CDARVSERV").asString().empty()) return;
  Vd_servico();
}

void TfrmManutDel::dbgServDeliveryEditButtonClick() {
  const Field* field = dbgServDelivery.selectedField();
  const ModuleState& st = moduleState();
  if (isField(field, "SGAGRDEDE")) {
    db::lookups::openAgrDeDe(qryAgrDeDe, medFilial.text(), st.arCiaVooTre[0], Variant());
    // Leaving the search without a choice returns before edit(), so the line is neither changed
    // nor put into edit.
    if (!house::Pesquisar(dialogs(), dtsAgrDeDe, msgPadrao.Msg("AgrDeDe"), false, true)) return;
    // A browsed line must enter edit before its fields are set. This runs cdsServicoDelBeforeEdit,
    // which can refuse the change before anything is written.
    if (cdsServicoDel.state() == DataSetState::Browse) cdsServicoDel.edit();
    // The column shows SGAGRDEDE, but the post check looks at CDAGRDEDE, so both are set together
    // from the chosen row.
    cdsServicoDel.fieldByName("CDAGRDEDE").setValue(qryAgrDeDe.fieldByName("CDCLASSE").value());
    cdsServicoDel.fieldByName("SGAGRDEDE").setValue(qryAgrDeDe.fieldByName("SGCLASSE").value());
    pickedAgrDeDe = currentValues(cdsServicoDel, {"CDAGRDEDE", "SGAGRDEDE"});
  } else if (isField(field, "CDARVSERV")) {
    cdsPesqServico.close();
    {
      house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Pesq_Serv"));
      // The same call as in Vd_servico but without a typed code, since here the user chooses from
      // the rows of the answer.
      cdsPesqServico.loadPacket(callServer("GetPesqServico", {medFilial.text(), deliveryValue("NRDELIVERY"),
                                                              st.arCiaVooTre[0], std::string()})
                                    .packetRef());
    }
    if (!house::Pesquisar(dialogs(), dtsPesqServico, msgPadrao.Msg("Servico"), false, true)) return;
    if (cdsServicoDel.state() == DataSetState::Browse) cdsServicoDel.edit();
    IncluiSerClaCic();
    // When a new line is posted, Vd_servico looks its code up again and copies these two once
    // more, together with CDSERVICO.
    cdsServicoDel.fieldByName("SGUNIDADE").setValue(cdsPesqServico.fieldByName("SGUNIDADE").value());
    cdsServicoDel.fieldByName("CDCLASSE").setValue(cdsPesqServico.fieldByName("CDCLASSE").value());
    focusServiceColumn("QTATUAPRODSP");
  }
}

void TfrmManutDel::dbgPadraoKeyPress(forms::DBGrid& grid, char32_t& key) {
  if (&grid != &dbgDelivery && &grid != &dbgServDelivery) {
    house::TfrmPadraoGrid::dbgPadraoKeyPress(grid, key);
    return;
  }
  // An odd tag blocks typing in the column: with tag 1 the key becomes 0, with tag 2 it goes
  // through. This comes before moveKey is worked out, so a swallowed Tab or Return no longer
  // counts as a move.
  if (const Field* f = grid.selectedField(); f && f->tag % 2 != 0) key = 0;
  const Field* selected = dbgServDelivery.selectedField();
  const bool moveKey = key == forms::vk::Tab || key == forms::vk::Return;
  // Typing in one of these quantities goes to AlteraDelivery instead of the base step; Tab and
  // Return only move, so they keep the base handling.
  if (isBilledOrStandBy(selected) && !moveKey) {
    AlteraDelivery();
  } else {
    house::TfrmPadraoGrid::dbgPadraoKeyPress(grid, key);
  }
  // Clears the old service's descriptions at the keystroke, without waiting for the field's own
  // change event.
  if (cdsServicoDel.state() == DataSetState::Insert && isField(selected, "CDARVSERV") && !moveKey)
    cdsServicoDelCDARVSERVChange();
}

void TfrmManutDel::dbgPadraoKeyDown(forms::DBGrid& grid, int& key, forms::ShiftState shift) {
  if (&grid != &dbgDelivery && &grid != &dbgServDelivery) {
    house::TfrmPadraoGrid::dbgPadraoKeyDown(grid, key, shift);
    return;
  }
  const Field* selected = dbgServDelivery.selectedField();
  // Delete changes the quantity only while the cell editor is open, so only then is it treated as
  // a change of the delivery.
  if (isBilledOrStandBy(selected) && dbgServDelivery.editorMode() && key == forms::vk::Delete) {
    try {
      AlteraDelivery();
    } catch (const Abort&) {
      // A refused change must not leave the line half edited. Cancelling also runs
      // cdsServicoDelAfterCancel, which drops open edits on the flight plan and the delivery; the
      // abort then travels on.
      if (cdsServicoDel.editing()) cdsServicoDel.cancel();
      throw;
    }
  } else if (&grid == &dbgServDelivery && key == forms::vk::Delete && shift.ctrl && !shift.alt) {
    // A line is deleted by the grid itself, with its confirmation: the toolbar's delete command
    // stays off on this page, so the base step (which runs that command) is left out here.
  } else {
    house::TfrmPadraoGrid::dbgPadraoKeyDown(grid, key, shift);
  }
  if (cdsServicoDel.state() == DataSetState::Insert && isField(selected, "CDARVSERV") &&
      (key == forms::vk::Back || key == forms::vk::Delete))
    cdsServicoDelCDARVSERVChange();
}

// Empties what described the previous code until a lookup fills it again. It is reached from the
// field's change event and from both key handlers, so it may run twice for one change; the second
// time changes nothing.
void TfrmManutDel::cdsServicoDelCDARVSERVChange() {
  if (!cdsServicoDel.editing()) return;
  for (const char* name : {"SGAGRDEDE", "DSSERVICO", "SGUNIDADE", "SGCLASSE", "IDCICLO"})
    cdsServicoDel.fieldByName(name).clear();
}

// Situation 4 allows the closing but not the recalculation; situation 1 can allow both. The menu
// items copy their button's result, so the two cannot disagree after this runs.
void TfrmManutDel::applyClosingAndRecalcRules() {
  const bool editing = editingPage();
  const std::string sit = deliveryValue("IDSITDEL");
  sbtFechamento.setEnabled(!editing && !flightServicesShown() && (sit == "1" || sit == "4"));
  mnufechamento.setEnabled(sbtFechamento.enabled());
  // Off while a line is being edited, because RecalcDeliv reloads the delivery and its lines, and
  // typing not yet stored would be lost.
  sbtRecalcDel.setEnabled(paramValue("IDALTERDELIV") == "S" && sit == "1" && detailsViewShown() &&
                          !cdsServicoDel.editing());
  mnuRecalcDel.setEnabled(sbtRecalcDel.enabled());
}

void TfrmManutDel::applyServiceColumnRules() {
  const DataSetState state = cdsServicoDel.state();
  // The column is found by field name on each call and may be absent, which gives a null pointer
  // that the code below tests for.
  auto column = [this](std::string_view field) -> forms::Column* {
    const int index = house::IndiceCol(dbgServDelivery, field);
    return index >= 0 ? &dbgServDelivery.column(index) : nullptr;
  };
  forms::Column* code = column("CDARVSERV");
  forms::Column* grouping = column("SGAGRDEDE");
  const bool inserting = state == DataSetState::Insert;
  const bool changing = inserting || state == DataSetState::Edit;
  if (code) {
    // The code can be typed only on a new line; a stored line keeps its service.
    code->readOnly = !inserting;
    code->buttonStyle = inserting ? forms::ColumnButton::Ellipsis : forms::ColumnButton::Auto;
  }
  if (grouping) {
    // Never typed, even on a new line: the grouping is chosen through the cell button, which sets
    // its code and its short text as a pair.
    grouping->readOnly = true;
    grouping->buttonStyle = changing ? forms::ColumnButton::Ellipsis : forms::ColumnButton::Auto;
  }
}

// The active and empty tests come before the line's situation is read. IDDELIEXPSAP must be
// exactly "N", so an empty value also keeps the button off.
void TfrmManutDel::dtsServicoDelStateChange() {
  sbtCancelDeliv.setEnabled(!editingPage() && deliveryValue("IDSITDEL") == "1" && cdsServicoDel.active() &&
                            !cdsServicoDel.isEmpty() && servicoValue("IDSITSERSP") != "3" &&
                            deliveryValue("IDDELIEXPSAP") == "N");
  mnuCancelDeliv.setEnabled(sbtCancelDeliv.enabled());
  applyClosingAndRecalcRules();
  applyServiceColumnRules();
}

// Starts the new line on its code, the column whose exit triggers the service lookup.
void TfrmManutDel::cdsServicoDelAfterInsert() { focusServiceColumn("CDARVSERV"); }

void TfrmManutDel::cdsServicoDelAfterCancel() {
  // A line whose store failed is abandoned whole: the stored line comes back (a new one goes).
  if (cdsServicoDel.hasChanges()) cdsServicoDel.cancelUpdates();
  // The flight plan and the delivery leave edit along with the line, so no half-made change stays
  // open in them once the line is abandoned.
  if (cdsPlanoVoo.active() && cdsPlanoVoo.editing()) cdsPlanoVoo.cancel();
  if (cdsDelivery.active() && cdsDelivery.editing()) cdsDelivery.cancel();
}

}  // namespace dlv::module
