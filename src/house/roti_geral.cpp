/*
 * Builds the frame of a small dialog and turns its two buttons into one way of ending it. The
 * events are lambdas that call the virtual steps, so an override in a derived dialog is what a
 * click, an activation or a close runs. Both button steps meet in endWith and differ only in the
 * result they pass.
 */
#include "house/roti_geral.h"

#include "house/house_catalogue.h"

namespace dlv::house {

TfrmRotiGeral::TfrmRotiGeral(forms::Dialogs& dialogs)
    : forms::Form(dialogs),
      lblCodTela(add<forms::Label>("lblCodTela")),
      grbDadosRel(add<forms::GroupBox>("grbDadosRel")),
      panBotoes(add<forms::Panel>("panBotoes")),
      sbtConfirma(add<forms::SpeedButton>("sbtConfirma", &panBotoes)),
      sbtCancel(add<forms::SpeedButton>("sbtCancel", &panBotoes)),
      msgPadrao(make<TMessages>("msgPadrao")),
      msgBase(make<TMessages>("msgBase", houseMessages())) {
  sbtConfirma.setHint("Confirmar");
  sbtConfirma.setGlyph("confirmar");
  sbtCancel.setHint("Cancelar");
  sbtCancel.setGlyph("cancelar");
  sbtConfirma.onClick = [this](forms::Control&) { sbtConfirmaClick(); };
  sbtCancel.onClick = [this](forms::Control&) { sbtCancelClick(); };
  onActivate = [this](forms::Form&) { FormActivate(); };
  onClose = [this](forms::Form&, forms::CloseAction& action) { FormClose(action); };
}

TfrmRotiGeral::~TfrmRotiGeral() { releaseOwned(); }

void TfrmRotiGeral::FormCreate() {}

void TfrmRotiGeral::FormActivate() {}

void TfrmRotiGeral::FormClose(forms::CloseAction& action) { action = forms::CloseAction::Hide; }

// The result counts only in a modal run. A modeless dialog just closes, so Ok and Cancel look the
// same to it, and a hidden one is left alone.
void TfrmRotiGeral::endWith(forms::ModalResult result) {
  if (modal()) {
    setModalResult(result);
  } else if (visible()) {
    close();
  }
}

void TfrmRotiGeral::sbtConfirmaClick() { endWith(forms::ModalResult::Ok); }

void TfrmRotiGeral::sbtCancelClick() { endWith(forms::ModalResult::Cancel); }

}  // namespace dlv::house
