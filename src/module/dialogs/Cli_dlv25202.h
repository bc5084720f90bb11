// TfrmConfOper: the operator confirmation dialog ("DLV25202"). An operator of the group the
// caller names confirms an operation with code and password; the caller reads boConfirmado (and
// the server's confirmation token) after the modal run.
//
// The dialog never sees a stored password: the host database's operator lookup (qryOperador)
// lists code and name only, and the typed password goes to the server (Gam.rdmAutoriza.
// ConfirmaOperador, through the confirmOnServer function the caller gives), which answers a
// short-lived confirmation token, or "" for any refusal.
//
// One instance per module (frmConfOper), with the flag boIdCriado: CriaConfOper creates a fresh
// dialog when the flag is false (so the new group's operators are read), and the instance stays
// readable after it closed. Single-threaded: the user-interface thread.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/data_source.h"
#include "db/query.h"
#include "forms/edits.h"
#include "house/pesquisa.h"
#include "house/roti_geral.h"

namespace dlv::module {

// Asks the server to confirm operator `code` with `password`; returns the token, "" when refused.
using ConfirmOnServer = std::function<std::string(const std::string& code, const std::string& password)>;

class TfrmConfOper : public house::TfrmRotiGeral {
 public:
  TfrmConfOper(forms::Dialogs& dialogs, ConfirmOnServer confirmOnServer);
  ~TfrmConfOper() override;

  forms::Label& Label1;
  forms::Edit& medCdOperador;
  house::TBtnPesquisa& btpPesqOper;
  forms::Edit& edtNmOper;
  forms::Label& Label2;
  forms::Edit& edtSenha;
  db::Query qryOperador;
  DataSource dtsOperador{"dtsOperador"};

  bool boConfirmado = false;
  // The server's token of the confirmation; empty unless boConfirmado.
  std::string stToken;

  void FormCreate() override;
  void FormClose(forms::CloseAction& action) override;
  void sbtConfirmaClick() override;
  void sbtCancelClick() override;
  void btpPesqOperBeforePesq();
  void btpPesqOperAfterPesq();
  void medCdOperadorChange();
  void medCdOperadorExit();
  // Checks the typed code against the group (adjusted to the column's width first); an empty
  // code is an error only when `emptyIsError`.
  void Vd_Operador(bool emptyIsError);

 private:
  ConfirmOnServer confirmOnServer_;
};

// The unit's state: the one dialog, whether it exists for the next call, the current group.
struct ConfOperUnit {
  std::unique_ptr<TfrmConfOper> frmConfOper;
  bool boIdCriado = false;
  std::string stGrupOper;
};
ConfOperUnit& confOperUnit();
// Releases the dialog (the module's reset).
void releaseConfOper();

// Runs the dialog modally for `group`; afterwards confOperUnit().frmConfOper holds the result.
void CriaConfOper(const std::string& group, forms::Dialogs& dialogs, ConfirmOnServer confirmOnServer);

}  // namespace dlv::module
