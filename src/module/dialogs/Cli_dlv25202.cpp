/*
 * Runs a modal check in which an operator of a given group types code and password and the server
 * answers with a token. CriaConfOper stores the group in the unit before it builds the dialog,
 * since FormCreate and the lookups read it from there. Leaving the code field checks the code
 * against the group; confirming repeats that check and then asks the server. The outcome stays in
 * boConfirmado and stToken of the instance, which the unit keeps after the close until the next
 * dialog replaces it or releaseConfOper drops it.
 */
#include "module/dialogs/Cli_dlv25202.h"

#include "core/house_routines.h"
#include "db/lookups.h"
#include "house/controls.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/catalogue/catalogues.h"
#include "module/contracts/host_services.h"

namespace dlv::module {

ConfOperUnit& confOperUnit() {
  static ConfOperUnit unit;
  return unit;
}

void releaseConfOper() { confOperUnit() = ConfOperUnit{}; }

void CriaConfOper(const std::string& group, forms::Dialogs& dialogs, ConfirmOnServer confirmOnServer) {
  ConfOperUnit& unit = confOperUnit();
  unit.stGrupOper = group;
  {
    // The inner block ends the hourglass before showModal, so the user does not type under a
    // waiting cursor.
    forms::HourglassCursor hourglass(dialogs);
    if (!unit.boIdCriado) {
      // The old dialog is destroyed first; assigning alone would build the new one while the old
      // still lived.
      unit.frmConfOper.reset();
      // The server function is taken over only here: an instance that is reused keeps the one it
      // was built with.
      unit.frmConfOper = std::make_unique<TfrmConfOper>(dialogs, std::move(confirmOnServer));
      unit.frmConfOper->FormCreate();
      unit.boIdCriado = true;
    }
  }
  unit.frmConfOper->showModal();
}

TfrmConfOper::TfrmConfOper(forms::Dialogs& dialogs, ConfirmOnServer confirmOnServer)
    : house::TfrmRotiGeral(dialogs),
      Label1(add<forms::Label>("Label1", &grbDadosRel)),
      medCdOperador(add<forms::Edit>("medCdOperador", &grbDadosRel)),
      btpPesqOper(add<house::TBtnPesquisa>("btpPesqOper", &grbDadosRel)),
      edtNmOper(add<forms::Edit>("edtNmOper", &grbDadosRel)),
      Label2(add<forms::Label>("Label2", &grbDadosRel)),
      edtSenha(add<forms::Edit>("edtSenha", &grbDadosRel)),
      qryOperador(db::lookups::operadorQuery(hostServices().hostDatabase)),
      confirmOnServer_(std::move(confirmOnServer)) {
  setName("frmConfOper");
  setCaption("Confirmação do Operador");
  lblCodTela.setCaption("DLV25202");
  msgPadrao.setCatalogue(operatorCatalogue());
  Label1.setCaption("Operador");
  Label2.setCaption("Senha");
  // The operator code column is 12 wide: a shorter limit would keep codes such as "BRUNO" from
  // being typed at all.
  medCdOperador.setMaxLength(12);
  medCdOperador.setCharCase(forms::CharCase::Upper);
  medCdOperador.setTabOrder(0);
  edtNmOper.setEnabled(false);
  edtNmOper.setColor(forms::clBtnFace);
  edtNmOper.setTabStop(false);
  edtSenha.setPasswordChar(U'*');
  medCdOperador.setColor(house::kRequiredFieldColor);
  edtSenha.setColor(house::kRequiredFieldColor);
  edtSenha.setTabOrder(1);
  dtsOperador.setDataSet(&qryOperador.dataSet());
  btpPesqOper.associate = &medCdOperador;
  btpPesqOper.title = "Operador";
  btpPesqOper.dataSource = &dtsOperador;
  btpPesqOper.emptyError = "Não há operador cadastrado com permissão para realizar esta operação.";
  btpPesqOper.beforePesq = [this](house::TBtnPesquisa&) { btpPesqOperBeforePesq(); };
  btpPesqOper.afterPesq = [this](house::TBtnPesquisa&) { btpPesqOperAfterPesq(); };
  medCdOperador.onChange = [this](forms::Control&) { medCdOperadorChange(); };
  medCdOperador.onExit = [this](forms::Control&) { medCdOperadorExit(); };
}

TfrmConfOper::~TfrmConfOper() {
  // The source is unlinked and the controls released while the query and data source members they
  // refer to still exist.
  dtsOperador.setDataSet(nullptr);
  releaseOwned();
}

void TfrmConfOper::FormCreate() {
  house::TfrmRotiGeral::FormCreate();
  // Proposes the logged-in operator, provided the lookup finds that code in the group; otherwise
  // both fields start blank.
  db::lookups::openOperador(qryOperador, confOperUnit().stGrupOper, false, house::Operador());
  if (!qryOperador.isEmpty()) {
    medCdOperador.setText(qryOperador.fieldByName("CDOPERADOR").asString());
    edtNmOper.setText(qryOperador.fieldByName("NMOPERADOR").asString());
  } else {
    medCdOperador.clear();
    edtNmOper.clear();
  }
}

void TfrmConfOper::btpPesqOperBeforePesq() {
  db::lookups::openOperador(qryOperador, confOperUnit().stGrupOper, true, "");
}

void TfrmConfOper::btpPesqOperAfterPesq() {
  if (qryOperador.isEmpty()) return;
  // Code first, name second: a change of the code runs medCdOperadorChange, which clears the name.
  medCdOperador.setText(qryOperador.fieldByName("CDOPERADOR").asString());
  edtNmOper.setText(qryOperador.fieldByName("NMOPERADOR").asString());
}

void TfrmConfOper::medCdOperadorChange() { edtNmOper.clear(); }

void TfrmConfOper::medCdOperadorExit() { Vd_Operador(false); }

void TfrmConfOper::Vd_Operador(bool emptyIsError) {
  if (EmptyString(medCdOperador.text())) {
    if (!emptyIsError) return;
    if (medCdOperador.canFocus()) medCdOperador.setFocus();
    msgPadrao.Erro("Oper_Deve");
  }
  // Adjusting the text can clear the name through the change handler; the last line of this method
  // fills it again.
  medCdOperador.setText(Ajusta(medCdOperador.text(), db::lookups::kOperadorWidth));
  db::lookups::openOperador(qryOperador, confOperUnit().stGrupOper, false, medCdOperador.text());
  if (qryOperador.isEmpty()) {
    if (medCdOperador.canFocus()) medCdOperador.setFocus();
    msgPadrao.Erro("Oper_N_cad");
  }
  edtNmOper.setText(qryOperador.fieldByName("NMOPERADOR").asString());
}

void TfrmConfOper::sbtConfirmaClick() {
  // Leaves qryOperador on the row of the typed code, whose CDOPERADOR is sent below. The checks
  // rely on Erro not returning, as no return follows it.
  Vd_Operador(true);
  if (EmptyString(edtSenha.text())) {
    if (edtSenha.canFocus()) edtSenha.setFocus();
    msgPadrao.Erro("Senha_deve");
  }
  // Stays empty when no server function was given, which then counts as a refusal.
  std::string token;
  if (confirmOnServer_) {
    // The server's check may wait its turn behind others for several seconds.
    house::ShowAvi avi(dialogs(), house::kAviMainWindow);
    token = confirmOnServer_(qryOperador.fieldByName("CDOPERADOR").asString(), edtSenha.text());
  }
  if (token.empty()) {
    if (edtSenha.canFocus()) edtSenha.setFocus();
    edtSenha.selectAll();
    boConfirmado = false;
    stToken.clear();
    msgPadrao.Erro("Sen_Inv");
  }
  // Stored before the base step, so the result is in place when the modal run ends.
  boConfirmado = true;
  stToken = token;
  house::TfrmRotiGeral::sbtConfirmaClick();
}

void TfrmConfOper::sbtCancelClick() {
  house::TfrmRotiGeral::sbtCancelClick();
  boConfirmado = false;
  stToken.clear();
  // Makes the next CriaConfOper build a new dialog.
  confOperUnit().boIdCriado = false;
}

void TfrmConfOper::FormClose(forms::CloseAction& action) {
  house::TfrmRotiGeral::FormClose(action);
  confOperUnit().boIdCriado = false;
}

}  // namespace dlv::module
