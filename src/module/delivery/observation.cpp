// The delivery's observation (TXOBSDEL, rich text) in its editor: the key rules, the blank test and
// the four tools (import from a file or from another delivery of the airline, save to a file,
// clear). Every change goes through the delivery's edit and save.
//
// A file is read and checked before the delivery is touched: one that is neither readable text
// nor RTF, holds no text, or whose observation would not fit the field, is refused with a message
// and the observation stays as it was.

#include "core/text_util.h"
#include "forms/richtext/rtf.h"
#include "house/messages.h"
#include "house/pesquisa.h"
#include "house/progress.h"
#include "module/delivery/observation_file.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {
namespace {

forms::FileDialogOptions openOptions(const forms::Form& screen) {
  forms::FileDialogOptions o;
  o.title = "Abrir o Arquivo";
  // The open dialog has a help button: the screen's own help.
  o.helpFile = screen.helpFile;
  o.helpContext = screen.helpContext;
  o.filter = "Todos os Arquivos(*.*)|*.*|Arquivos Rich Text (*.rtf)|*.rtf|Arquivos de Texto(*.txt)|*.txt";
  o.filterIndex = 2;
  o.defaultExt = ".rtf";
  return o;
}

forms::FileDialogOptions saveOptions() {
  forms::FileDialogOptions o;
  o.title = "Salvar para o Arquivo";
  o.filter = "Todos os Arquivos(*.*)|*.*|Arquivos Rich Text(*.rtf)|*.rtf|Arquivos de Texto(*.txt)|*.txt";
  o.filterIndex = 2;
  o.defaultExt = ".rtf";
  return o;
}

}  // namespace

void TfrmManutDel::sbtImpClick() {
  // The pop-up opens just below the button; the rendering layer places it.
  pmnImporta.popup(sbtImp, 0, 21);
}

void TfrmManutDel::mnuImpArquivoClick() {
  const auto path = dialogs().openFile(openOptions(*this));
  if (!path) return;
  const ObservationFile file = readObservationFile(*path);
  if (!file.refusal.empty()) house::MensErro(dialogs(), file.refusal);
  if (cdsDelivery.state() == DataSetState::Browse) cdsDelivery.edit();
  dbrObsDelivery.setDocument(file.document);
}

void TfrmManutDel::sbtSalvaClick() {
  const auto path = dialogs().saveFile(saveOptions());
  if (!path) return;
  writeObservationFile(*path, dbrObsDelivery.document());
}

void TfrmManutDel::mnuImpReceitaClick() {
  {
    house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Ver_Obs"));
    cdsPesqObsDel.loadPacket(callServer("GetPesqObsDel", {medFilial.text(), moduleState().arCiaVooTre[0],
                                                          deliveryValue("NRDELIVERY")})
                                 .packetRef());
  }
  if (!house::Pesquisar(dialogs(), dtsPesqObsDel, msgPadrao.Msg("Delivery"), false, true)) return;
  if (cdsDelivery.state() == DataSetState::Browse) cdsDelivery.edit();
  house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Ver_Obs"));
  cdsPesqObsDel2.close();
  cdsPesqObsDel2.loadPacket(
      callServer("GetPesqObsDel2", {medFilial.text(), cdsPesqObsDel.fieldByName("NRDELIVERY").asString()})
          .packetRef());
  const Variant other = cdsPesqObsDel2.isEmpty() ? Variant() : cdsPesqObsDel2.fieldByName("TXOBSDEL").value();
  cdsDelivery.fieldByName("TXOBSDEL").setValue(other);
}

void TfrmManutDel::sbtLimparClick() {
  if (deliveryValue("IDSITDEL") == "3") return;
  if (cdsDelivery.state() == DataSetState::Browse) cdsDelivery.edit();
  dbrObsDelivery.clear();
}

void TfrmManutDel::dbrObsDeliveryKeyPress(char32_t& key) {
  if (cdsDelivery.state() == DataSetState::Edit) return;
  const std::string sit = deliveryValue("IDSITDEL");
  if (sit == "3" || sit == "4") key = 0;
}

void TfrmManutDel::dbrObsDeliveryKeyDown(int& key) {
  if (cdsDelivery.state() == DataSetState::Edit) return;
  if (key == forms::vk::Back || key == forms::vk::Delete) key = 0;
}

bool TfrmManutDel::EmptyObs() const {
  for (const std::string& line : dbrObsDelivery.lines())
    for (char c : line)
      if (c != '\n' && c != '\r' && c != ' ') return false;
  return true;
}

}  // namespace dlv::module
