// TfrmRotiGeral: the house base of a small modal dialog (the operator confirmation, the
// authorization).
//
// What it is made of:
//   lblCodTela          label with the screen code
//   grbDadosRel         group box that holds the dialog's fields
//   panBotoes           button panel with the speed buttons sbtConfirma (hint "Confirmar") and
//                       sbtCancel (hint "Cancelar")
//   msgPadrao           the dialog's message table (the dialog fills it)
//   msgBase             the house standard messages
//
// Steps (virtual; a dialog overrides and calls the base where it needs it):
//   FormCreate          once after construction (createForm()): nothing.
//   FormActivate        every activation: nothing.
//   FormClose(action)   the window closes: the action is Hide, so the closed instance can still
//                       be read by the code that showed it.
//   sbtConfirmaClick    ends the modal run with the result Ok (closes a modeless dialog).
//   sbtCancelClick      ends the modal run with the result Cancel (closes a modeless dialog).
#pragma once

#include "forms/buttons.h"
#include "forms/containers.h"
#include "forms/form.h"
#include "house/messages.h"

namespace dlv::house {

class TfrmRotiGeral : public forms::Form {
 public:
  explicit TfrmRotiGeral(forms::Dialogs& dialogs);
  ~TfrmRotiGeral() override;

  forms::Label& lblCodTela;
  forms::GroupBox& grbDadosRel;
  forms::Panel& panBotoes;
  forms::SpeedButton& sbtConfirma;
  forms::SpeedButton& sbtCancel;
  TMessages& msgPadrao;
  TMessages& msgBase;

  virtual void FormCreate();
  virtual void FormActivate();
  virtual void FormClose(forms::CloseAction& action);
  virtual void sbtConfirmaClick();
  virtual void sbtCancelClick();

 protected:
  void endWith(forms::ModalResult result);
};

}  // namespace dlv::house
