// The flight services view: every service planned for the leg, coloured by its situation.
#include "core/text_util.h"
#include "forms/mask.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "module/screen/situation_cell.h"

namespace dlv::module {
void TfrmManutDel::loadServPlano() {
  // Closed before the server is asked, so rows of an earlier leg do not stay on screen during the
  // wait or after a failed call.
  cdsServPlano.close();
  house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Veri_ServVoo"));
  const ModuleState& st = moduleState();
  // The order of arguments matters: here arCiaVooTre[0] comes before the branch, whereas
  // GetServicoDel takes the branch first.
  cdsServPlano.loadPacket(callServer("GetServPlano", {st.arCiaVooTre[0], medFilial.text(), st.arCiaVooTre[1],
                                                      st.arCiaVooTre[2], flightDate()})
                              .packetRef());
}

void TfrmManutDel::cdsServPlanoIDSITSERSPGetText(Field& field, std::string& text) {
  // An empty list clears the text, unlike the delivery's text handlers, which leave it as passed.
  if (cdsServPlano.isEmpty()) {
    text.clear();
    return;
  }
  text = msgPadrao.Msg("SitSe_" + field.asString());
}

void TfrmManutDel::dbgPadraoDrawColumnCell(forms::DBGrid& grid, forms::Canvas& canvas,
                                           const forms::Rect& rect, forms::Column& column,
                                           forms::DrawState state) {
  std::string text;
  // This column is drawn from its raw row value, so the field's edit mask has to be applied by
  // hand. Without a field or a mask, the raw value is shown.
  if (equalsIgnoreCase(column.fieldName, "CDARVSERV")) {
    const Field* f = cdsServPlano.findField("CDARVSERV");
    const std::string value = grid.rowValue("CDARVSERV").toText();
    text = f && !f->editMask.empty() ? forms::FormatMaskText(f->editMask, value) : value;
  } else {
    text = grid.rowText(column);
  }
  // The colour follows the row's IDSITSERSP in whichever column is drawn.
  drawSituationCell(canvas, rect, state, serviceSituationColor(grid.rowValue("IDSITSERSP")),
                    forms::clHighlightText, text);
}

void TfrmManutDel::dbgPadraoEnter() {
  // An odd marker makes the grid key step drop what is typed on the situation column.
  cdsServPlano.fieldByName("IDSITSERSP").tag = 1;
}

}  // namespace dlv::module
