// The display of the current delivery: the steps after each move, the field texts, the
// discount selector, the price columns of the service grid, the delivery list's drawing and the
// closing command's dress.
#include <cmath>

#include "contract/display_texts.h"
#include "core/display_format.h"
#include "house/messages.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "module/screen/situation_cell.h"

namespace dlv::module {
namespace {

// The delivery field an entry of the discount selector stands for, by its key's last letters.
const char* discountField(std::string_view key) {
  // The key needs at least three characters, or size() - 3 wraps round and substr throws. Both
  // "Acre_Des" and "Desc_Des" end in "Des" and so give the same field, whichever sign the amount
  // has.
  const std::string_view tail = key.substr(key.size() - 3);
  if (tail == "Del") return "VRDESCDEL";
  if (tail == "Des") return "VRDESCDESV";
  if (tail == "Fix") return "VRDESCFIXO";
  if (tail == "Con") return "VRDESCCOND";
  return "VRTOTDESC";
}

// Rebinds the grid's column of `from` to `to`, when it has one.
void rebind(forms::DBGrid& grid, std::string_view from, std::string to) {
  // A column already rebound is no longer found under `from`, so a repeated call changes nothing.
  if (const int index = grid.columnIndex(from); index >= 0) grid.column(index).fieldName = std::move(to);
}

}  // namespace

void TfrmManutDel::ConfigFechaDel() {
  // Situation "4" turns the closing command into its own reversal: glyph, caption and hint all
  // change together.
  const bool closed = deliveryValue("IDSITDEL") == "4";
  sbtFechamento.setGlyph(closed ? imgCancFecham.glyph() : imgFechamento.glyph());
  const std::string action = msgPadrao.Msg(closed ? "IdDel_CancFecham" : "IdDel_Fechamento");
  mnufechamento.setCaption(action);
  std::string hint = action;
  // The caption keeps its '&' as the shortcut mark, but a hint would show it as a plain character,
  // so the first one is taken out.
  if (const auto amp = hint.find('&'); amp != std::string::npos) hint.erase(amp, 1);
  sbtFechamento.setHint(hint);
}

// Brings everything that depends on the current delivery into line with the new row. It also has
// to cope with a closed or empty list, where amounts count as zero and the header controls are
// disabled.
void TfrmManutDel::cdsDeliveryAfterScroll() {
  ModuleState& st = mutableModuleState();
  ConfigFechaDel();

  const std::string sit = deliveryValue("IDSITDEL");
  panCancelDeliv.setCaption({});
  if (sit == "3") {
    panCancelDeliv.setCaption(msgPadrao.Msg("Mot_Canc"));
    panCancelDeliv.setFontColor(forms::clRed);
    dbrObsDelivery.setColor(forms::clInfoBk);
  } else {
    panCancelDeliv.setCaption(msgPadrao.Msg("Observ_Deli"));
    panCancelDeliv.setFontColor(sit == "4" ? forms::clNavy : forms::clWindowText);
    dbrObsDelivery.setColor(forms::clWindow);
  }

  const bool empty = !cdsDelivery.active() || cdsDelivery.isEmpty();
  const std::initializer_list<forms::Control*> header{&lblDtMovimento, &depDtEmisDel, &lblEquip,
                                                      &dbeSgEquip,     &btpEquip,     &lblPrefixo,
                                                      &dbeSgPrefixo,   &btpPrefixo};
  if (empty) {
    for (forms::Control* c : header) c->setEnabled(false);
  } else if (pgcDelivery.activePage() == &tshServDel && dtsDelivery.state() != DataSetState::Edit) {
    for (forms::Control* c : header) c->setEnabled(sbtCancelDeliv.enabled());
  }

  cbbDescDel.clearItems();
  // Keeps arDescDel parallel to the selector: the slot at an entry's index holds the field that
  // cbbDescDelChange binds. The bounds check means an entry past the array's end is listed without
  // a field.
  auto addEntry = [&](const char* key) {
    const int index = cbbDescDel.addItem(msgPadrao.Msg(key));
    if (index >= 0 && index < static_cast<int>(st.arDescDel.size()))
      st.arDescDel[static_cast<std::size_t>(index)] = discountField(key);
  };
  // The sign picks the text and zero adds no entry: -5 in VRDESCDEL lists "Acre_Del", 5 lists
  // "Desc_Del", and 0 lists neither.
  auto component = [&](const char* field, const char* addition, const char* discount) {
    const double v = empty ? 0.0 : cdsDelivery.fieldByName(field).asFloat();
    if (v < 0)
      addEntry(addition);
    else if (v > 0)
      addEntry(discount);
  };
  component("VRDESCDEL", "Acre_Del", "Desc_Del");
  component("VRDESCDESV", "Acre_Des", "Desc_Des");
  component("VRDESCFIXO", "Acre_Fix", "Desc_Fix");
  component("VRDESCCOND", "Acre_Con", "Desc_Con");
  const double total = empty ? 0.0 : cdsDelivery.fieldByName("VRTOTDESC").asFloat();
  // The total is added last even when it is zero, so the selector has an entry for each delivery
  // and the next line can select it by count.
  addEntry(total < 0 ? "Acre_Tot" : "Desc_Tot");
  cbbDescDel.setItemIndex(cbbDescDel.itemCount() - 1);
  // Called directly so that dbeDescDel is bound to the new selection without relying on
  // setItemIndex to raise the change event.
  cbbDescDelChange();

  // The price columns are rebound only when the type differs from the one last applied. With "1"
  // stored, a row of type "2" moves VRTOTSERVR to VRTOTSERVD and stores "2"; the next "2" row
  // changes nothing, and a "1" row moves the columns back. The comparison is between strings, not
  // numbers.
  if (!empty) {
    const std::string type = deliveryValue("IDTIPNACDEL");
    if (type > st.inIdTipNacDel) {
      rebind(dbgServDelivery, "VRTOTSERVR", "VRTOTSERVD");
      rebind(dbgServDelivery, "VRPRURESESP", "VRPRUDOLSESP");
      st.inIdTipNacDel = type;
    } else if (type < st.inIdTipNacDel) {
      rebind(dbgServDelivery, "VRTOTSERVD", "VRTOTSERVR");
      rebind(dbgServDelivery, "VRPRUDOLSESP", "VRPRURESESP");
      st.inIdTipNacDel = type;
    }
  }

  // The previous delivery's lines are dropped on every move. New ones are fetched only while the
  // details tab is active; otherwise pgcDeliveryChange loads them when that tab is opened.
  cdsServicoDel.close();
  if (pgcDelivery.activePage() == &tshServDel && !empty) loadServicoDel();

  // Set after the load, because cdsServicoDelAfterScroll writes sbtCancelDeliv too, going by the
  // current line rather than the delivery.
  setCancelDelivFromDelivery();
  applyCanExpDelSAPRule();
  applyClosingAndRecalcRules();
}

void TfrmManutDel::cdsDeliveryIDSITDELGetText(Field& field, std::string& text) {
  // With no row there is no situation to build a message key from, so the text stays as it was
  // passed in.
  if (cdsDelivery.isEmpty()) return;
  text = msgPadrao.Msg("SitDel_" + field.asString());
}

void TfrmManutDel::cdsDeliveryIDTIPNACDELGetText(Field& field, std::string& text) {
  if (cdsDelivery.isEmpty()) return;
  text = msgPadrao.Msg("Nac_" + field.asString());
}

// The field's own value is ignored: the text is composed from the delivery's number and type, and
// a null number becomes an empty string.
void TfrmManutDel::cdsDeliveryDSDELIVERYGetText(Field&, std::string& text) {
  if (cdsDelivery.isEmpty()) return;
  const Field& nr = cdsDelivery.fieldByName("NRDELIVERY");
  const std::string number = nr.isNull() ? std::string{} : floatToText(nr.asFloat());
  text = contract::deliveryDescription(
      number, msgPadrao.Msg("TipDel_" + cdsDelivery.fieldByName("IDTIPNACDEL").asString()));
}

void TfrmManutDel::cdsDeliveryAmountGetText(Field& field, std::string& text) {
  // The sign is dropped, so -12.5 and 12.5 read the same; the selector's entry already tells them
  // apart.
  text = formatFloat("#,##0.00", std::fabs(field.asFloat()));
}

void TfrmManutDel::cbbDescDelChange() {
  const int index = cbbDescDel.itemIndex();
  // An index of -1 means nothing is selected. In that case, or when the slot holds no field,
  // dbeDescDel keeps its present binding.
  if (index < 0 || index >= static_cast<int>(moduleState().arDescDel.size())) return;
  const std::string& field = moduleState().arDescDel[static_cast<std::size_t>(index)];
  if (!field.empty()) dbeDescDel.setDataField(field);
}

void TfrmManutDel::dbgDeliveryDrawColumnCell(forms::DBGrid& grid, forms::Canvas& canvas,
                                             const forms::Rect& rect, forms::Column& column,
                                             forms::DrawState state) {
  // The colour comes from the row's situation and not from the column, so all cells of a delivery
  // share it.
  drawSituationCell(canvas, rect, state, deliverySituationColor(grid.rowValue("IDSITDEL")), forms::clWhite,
                    grid.rowText(column));
}

void TfrmManutDel::cdsDeliveryAfterEdit() {
  if (pgcDelivery.activePage() == &tshObsDel && dbrObsDelivery.effectiveEnabled()) focusOn(dbrObsDelivery);
}

void TfrmManutDel::cdsDeliveryAfterCancel() { dbgDelivery.setEnabled(true); }

}  // namespace dlv::module
