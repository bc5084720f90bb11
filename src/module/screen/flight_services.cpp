// The flight services view: every service planned for the leg, coloured by its situation.
#include "core/text_util.h"
#include "forms/mask.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {
namespace {

// Text colour of a service situation; none for a code without one.
std::optional<forms::Color> serviceColor(const std::string& code) {
  if (code == "1") return forms::clBlue;
  if (code == "2") return forms::clGreen;
  if (code == "3") return forms::clRed;
  if (code == "4") return forms::clMaroon;
  return std::nullopt;
}

}  // namespace

void TfrmManutDel::loadServPlano() {
  cdsServPlano.close();
  house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Veri_ServVoo"));
  const ModuleState& st = moduleState();
  cdsServPlano.loadPacket(callServer("GetServPlano", {st.arCiaVooTre[0], medFilial.text(), st.arCiaVooTre[1],
                                                      st.arCiaVooTre[2], flightDate()})
                              .packetRef());
}

void TfrmManutDel::cdsServPlanoIDSITSERSPGetText(Field& field, std::string& text) {
  if (cdsServPlano.isEmpty()) {
    text.clear();
    return;
  }
  text = msgPadrao.Msg("SitSe_" + field.asString());
}

void TfrmManutDel::dbgPadraoDrawColumnCell(forms::DBGrid& grid, forms::Canvas& canvas,
                                           const forms::Rect& rect, forms::Column& column,
                                           forms::DrawState state) {
  canvas.brushColor = forms::clInfoBk;
  canvas.fillRect(rect);
  const std::string sit = grid.rowValue("IDSITSERSP").toText();
  if (!sit.empty()) {
    if (auto color = serviceColor(sit)) canvas.fontColor = *color;
  }
  std::string text;
  if (equalsIgnoreCase(column.fieldName, "CDARVSERV")) {
    const Field* f = cdsServPlano.findField("CDARVSERV");
    const std::string value = grid.rowValue("CDARVSERV").toText();
    text = f && !f->editMask.empty() ? forms::FormatMaskText(f->editMask, value) : value;
  } else {
    text = grid.rowText(column);
  }
  if (state.selected) {
    canvas.brushColor = forms::clHighlight;
    canvas.fillRect(rect);
    canvas.fontColor = forms::clHighlightText;
  }
  canvas.textRect(rect, rect.left + 2, rect.top + 2, text);
  if (state.focused) canvas.drawFocusRect(rect);
}

void TfrmManutDel::dbgPadraoEnter() {
  // An odd marker makes the grid key step drop what is typed on the situation column.
  cdsServPlano.fieldByName("IDSITSERSP").tag = 1;
}

}  // namespace dlv::module
