// Autoriza: may the operation named by `key` go on? The house routine asks the user for an
// operator and a password in its own modal dialog (TfrmAutoriza), then asks the authorization
// server ("Gam.rdmAutoriza") through the given connection:
//
//   Autoriza(key, operator, password) -> true or false
//   (arguments are texts; the answer may be a boolean, a number (non-zero is yes) or a text
//   "S"/"T"/"1"/"true")
//
// The answer passes the house result check, so a server error is reported and ends the handler
// (Abort). A cancelled dialog answers false without asking the server; a refusal of the server
// is shown as "Operação não autorizada." and answers false.
//
// The whole routine can be replaced (setAutorizaHook): the scenario runner answers for the user
// and the server with its "authorize yes|no". One process-wide hook; set it from the
// user-interface thread.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "forms/edits.h"
#include "house/roti_geral.h"
#include "rpc/net_connection.h"

namespace dlv::house {

using AutorizaRoutine = std::function<bool(forms::Dialogs&, rpc::TNetConnection&, std::string_view key)>;

// Replaces the routine; an empty one restores the house routine.
void setAutorizaHook(AutorizaRoutine routine);

bool Autoriza(forms::Dialogs& dialogs, rpc::TNetConnection& connection, std::string_view key);
// The house routine itself (what Autoriza runs without a hook).
bool houseAutoriza(forms::Dialogs& dialogs, rpc::TNetConnection& connection, std::string_view key);

// Reads the authorization server's answer as yes or no; throws std::runtime_error naming the
// value for an answer of another kind.
bool authorizationAnswer(const Variant& answer);

// The operator and password dialog of the house routine. Confirm refuses an empty operator
// ("Operador deve ser informado.") or an empty password ("Senha deve ser informada."), with the
// focus on the field; otherwise it ends the modal run with confirmed() true.
class TfrmAutoriza : public TfrmRotiGeral {
 public:
  explicit TfrmAutoriza(forms::Dialogs& dialogs);

  forms::Label& lblOperador;
  forms::Edit& medCdOperador;
  forms::Label& lblSenha;
  forms::Edit& edtSenha;

  bool confirmed() const { return confirmed_; }

  void FormCreate() override;
  void sbtConfirmaClick() override;
  void sbtCancelClick() override;

 private:
  bool confirmed_ = false;
};

}  // namespace dlv::house
