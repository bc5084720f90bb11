/*
 * Gets a yes or no for a named operation, either from an installed routine or from a dialog
 * followed by a server call. In the house path the dialog only collects and checks the entries;
 * houseAutoriza reads them after the modal run, sends them with the key and lets
 * authorizationAnswer reduce the reply to a bool. The dialog reports its outcome through
 * confirmed_, which both of its buttons set before handing over to the base class.
 */
#include "house/autoriza.h"

#include <stdexcept>

#include "core/house_routines.h"
#include "core/text_util.h"
#include "house/house_catalogue.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/padrao_grid.h"

namespace dlv::house {
namespace {

// A function-local static is built on first use, so the hook can be set at any point of program
// start.
AutorizaRoutine& hook() {
  static AutorizaRoutine routine;
  return routine;
}

}  // namespace

void setAutorizaHook(AutorizaRoutine routine) { hook() = std::move(routine); }

bool Autoriza(forms::Dialogs& dialogs, rpc::TNetConnection& connection, std::string_view key) {
  if (const AutorizaRoutine& routine = hook()) return routine(dialogs, connection, key);
  return houseAutoriza(dialogs, connection, key);
}

// Text is trimmed and compared without letter case, so " s " is yes, while an empty or blank text
// is no. A text such as "X" leaves the switch and throws like an unsupported kind, so an unclear
// answer never passes as a refusal or a consent.
bool authorizationAnswer(const Variant& answer) {
  switch (answer.kind()) {
    case VariantKind::Bool:
      return answer.asBoolStrict();
    case VariantKind::Int:
    case VariantKind::Float:
      return answer.toFloat() != 0.0;
    case VariantKind::Text: {
      const std::string text = trim(answer.textRef());
      if (equalsIgnoreCase(text, "S") || equalsIgnoreCase(text, "T") || text == "1" ||
          equalsIgnoreCase(text, "true"))
        return true;
      if (equalsIgnoreCase(text, "N") || equalsIgnoreCase(text, "F") || text == "0" ||
          equalsIgnoreCase(text, "false") || text.empty())
        return false;
      break;
    }
    default:
      break;
  }
  throw std::runtime_error("Autoriza: the authorization server answered " + answer.debugString() +
                           ", which is neither yes nor no");
}

bool houseAutoriza(forms::Dialogs& dialogs, rpc::TNetConnection& connection, std::string_view key) {
  auto dialog = createForm<TfrmAutoriza>(dialogs);
  dialog->showModal();
  if (!dialog->confirmed()) return false;
  // The dialog object outlives its modal run, so its fields can still be read here. The operator
  // is trimmed, the password is sent exactly as typed.
  const std::string operatorCode = trimBlanks(dialog->medCdOperador.text());
  const std::string password = dialog->edtSenha.text();
  const Variant answer = CheckResultServ(
      dialogs,
      connection.call("Autoriza", {Variant(std::string(key)), Variant(operatorCode), Variant(password)}));
  if (authorizationAnswer(answer)) return true;
  // With false the message lets control return, so the caller gets its answer; refuseDate in the
  // house controls passes true to end the handler.
  MensErro(dialogs, houseMessages().Msg("Aut_Neg"), false);
  return false;
}

TfrmAutoriza::TfrmAutoriza(forms::Dialogs& dialogs)
    : TfrmRotiGeral(dialogs),
      lblOperador(add<forms::Label>("lblOperador", &grbDadosRel)),
      medCdOperador(add<forms::Edit>("medCdOperador", &grbDadosRel)),
      lblSenha(add<forms::Label>("lblSenha", &grbDadosRel)),
      edtSenha(add<forms::Edit>("edtSenha", &grbDadosRel)) {
  setName("frmAutoriza");
  setCaption(houseMessages().Msg("Autoriza"));
  edtSenha.setPasswordChar(U'*');
  lblOperador.setCaption("Operador");
  lblSenha.setCaption("Senha");
  medCdOperador.setMaxLength(12);
  medCdOperador.setCharCase(forms::CharCase::Upper);
  msgPadrao.setCatalogue(houseMessages());
}

void TfrmAutoriza::FormCreate() {
  // The base step runs first, then the operator is prefilled from Operador(), which normally
  // leaves only the password to type.
  TfrmRotiGeral::FormCreate();
  medCdOperador.setText(Operador());
}

// Each refusal moves the focus before calling Erro, because Erro is relied on to leave the
// handler. If it returned, the lines below would confirm an incomplete entry.
void TfrmAutoriza::sbtConfirmaClick() {
  if (EmptyString(medCdOperador.text())) {
    if (medCdOperador.canFocus()) medCdOperador.setFocus();
    msgPadrao.Erro("Oper_Deve");
  }
  if (EmptyString(edtSenha.text())) {
    if (edtSenha.canFocus()) edtSenha.setFocus();
    msgPadrao.Erro("Senha_deve");
  }
  confirmed_ = true;
  TfrmRotiGeral::sbtConfirmaClick();
}

void TfrmAutoriza::sbtCancelClick() {
  // Clears the flag before the base step, so a cancelled run cannot report an earlier
  // confirmation.
  confirmed_ = false;
  TfrmRotiGeral::sbtCancelClick();
}

}  // namespace dlv::house
