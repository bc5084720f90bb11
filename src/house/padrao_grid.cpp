/*
 * Builds the toolbar, menu and grid of a maintenance screen and turns clicks and keys into
 * operations on the data set behind dtsPadrao. A button, its menu twin and its grid key all end in
 * the same virtual step, so one override covers every route. State changes of dtsPadrao run
 * dtsPadraoStateChange(), which derives the enabled flags; the steps that touch data test the data
 * set again, since they can also be called directly. Handlers hold pointers and references into
 * the form, so the controls must go before the members they use.
 */
#include "house/padrao_grid.h"

#include "house/house_catalogue.h"
#include "house/pesquisa.h"

namespace dlv::house {
namespace {

// The constructor binds its reference members to what this returns, so panMenu has to be
// initialised before the first button: it is passed in as the parent.
forms::SpeedButton& toolButton(forms::Form& form, forms::Panel& bar, std::string name, std::string hint,
                               std::string glyph) {
  auto& b = form.add<forms::SpeedButton>(std::move(name), &bar);
  b.setHint(std::move(hint));
  b.setGlyph(std::move(glyph));
  return b;
}

// A menu item that runs its toolbar button's click step, whatever step the button holds.
void twin(forms::MenuItem& item, forms::SpeedButton& button) {
  item.onClick = [&button](forms::MenuItem&) { button.click(); };
}

}  // namespace

// The reference members are bound in the order the class declares them, which puts each container
// ahead of its children: the panel before its buttons, the page control before the tab, the tab
// before the grid.
TfrmPadraoGrid::TfrmPadraoGrid(forms::Dialogs& dialogs)
    : forms::Form(dialogs),
      lblCodTela(add<forms::Label>("lblCodTela")),
      panMenu(add<forms::Panel>("panMenu")),
      sbtAjuda(toolButton(*this, panMenu, "sbtAjuda", "Ajuda", "ajuda")),
      sbtImprimir(toolButton(*this, panMenu, "sbtImprimir", "Imprimir", "imprimir")),
      sbtFechar(toolButton(*this, panMenu, "sbtFechar", "Fechar", "fechar")),
      sbtIncluir(toolButton(*this, panMenu, "sbtIncluir", "Incluir", "incluir")),
      sbtAlterar(toolButton(*this, panMenu, "sbtAlterar", "Alterar", "alterar")),
      sbtExcluir(toolButton(*this, panMenu, "sbtExcluir", "Excluir", "excluir")),
      sbtVerificar(toolButton(*this, panMenu, "sbtVerificar", "Verificar", "verificar")),
      sbtConfirmar(toolButton(*this, panMenu, "sbtConfirmar", "Confirmar", "confirmar")),
      sbtCancelar(toolButton(*this, panMenu, "sbtCancelar", "Cancelar", "cancelar")),
      mnuPrincipal(make<forms::MainMenu>("mnuPrincipal")),
      mnuOperacao(mnuPrincipal.addItem("mnuOperacao", "&Operação")),
      mnuManutencao(mnuPrincipal.addItem("mnuManutencao", "&Manutenção")),
      mnuIncluir(mnuManutencao.addItem("mnuIncluir", "&Incluir")),
      mnuAlterar(mnuManutencao.addItem("mnuAlterar", "&Alterar")),
      mnuExcluir(mnuManutencao.addItem("mnuExcluir", "&Excluir")),
      mnuProcurar(mnuManutencao.addItem("mnuProcurar", "&Procurar")),
      mnuVerificar(mnuManutencao.addItem("mnuVerificar", "&Verificar")),
      mnuCancelar(mnuManutencao.addItem("mnuCancelar", "&Cancelar")),
      mnuConfirmar(mnuManutencao.addItem("mnuConfirmar", "C&onfirmar")),
      mnuOrdenar(mnuManutencao.addItem("mnuOrdenar", "O&rdenar", "Ctrl+O")),
      pgcPadrao(add<forms::PageControl>("pgcPadrao")),
      tshPadrao(add<forms::TabSheet>("tshPadrao", &pgcPadrao)),
      dbgPadrao(add<forms::DBGrid>("dbgPadrao", &tshPadrao)),
      msgPadrao(make<TMessages>("msgPadrao")),
      msgBase(make<TMessages>("msgBase", houseMessages())) {
  // dtsPadrao is declared after dbgPadrao and does not exist yet when the grid is made, so the
  // link waits for the constructor body.
  dbgPadrao.setDataSource(&dtsPadrao);

  // Each handler calls a virtual step through this when the event happens, so a derived screen's
  // override runs. A virtual call made here directly would reach only this class's version, which
  // is why FormCreate() is run separately after construction.
  sbtIncluir.onClick = [this](forms::Control&) { sbtIncluirClick(); };
  sbtAlterar.onClick = [this](forms::Control&) { sbtAlterarClick(); };
  sbtExcluir.onClick = [this](forms::Control&) { sbtExcluirClick(); };
  sbtConfirmar.onClick = [this](forms::Control&) { sbtConfirmarClick(); };
  sbtCancelar.onClick = [this](forms::Control&) { sbtCancelarClick(); };
  sbtVerificar.onClick = [this](forms::Control&) { sbtVerificarClick(); };
  sbtFechar.onClick = [this](forms::Control&) { sbtFecharClick(); };
  sbtAjuda.onClick = [this](forms::Control&) { sbtAjudaClick(); };
  sbtImprimir.onClick = [this](forms::Control&) { sbtImprimirClick(); };
  twin(mnuIncluir, sbtIncluir);
  twin(mnuAlterar, sbtAlterar);
  twin(mnuExcluir, sbtExcluir);
  twin(mnuVerificar, sbtVerificar);
  twin(mnuCancelar, sbtCancelar);
  twin(mnuConfirmar, sbtConfirmar);
  // Search and ordering have no toolbar button to click, so these two items call their steps
  // themselves.
  mnuProcurar.onClick = [this](forms::MenuItem&) { mnuProcurarClick(); };
  mnuOrdenar.onClick = [this](forms::MenuItem&) { mnuOrdenarClick(); };

  dtsPadrao.onStateChange = [this](DataSource&) { dtsPadraoStateChange(); };
  dbgPadrao.onKeyDown = [this](forms::Control& c, int& key, forms::ShiftState shift) {
    dbgPadraoKeyDown(static_cast<forms::DBGrid&>(c), key, shift);
  };
  dbgPadrao.onKeyPress = [this](forms::Control& c, char32_t& key) {
    dbgPadraoKeyPress(static_cast<forms::DBGrid&>(c), key);
  };
  onActivate = [this](forms::Form&) { FormActivate(); };
  onClose = [this](forms::Form&, forms::CloseAction& action) { FormClose(action); };
}

// The state handler is detached before the controls are released, because its step writes to the
// buttons and menu items. This body runs ahead of member destruction, so dtsPadrao is still alive
// meanwhile.
TfrmPadraoGrid::~TfrmPadraoGrid() {
  // The grid links to dtsPadrao, a member: the controls go first.
  dtsPadrao.onStateChange = nullptr;
  releaseOwned();
}

bool TfrmPadraoGrid::editingCurrent() const {
  const ClientDataSet* d = currentDataSet();
  return d && d->editing();
}

// Detaching the sheet and attaching it again puts it at the end, so call this once the screen has
// added its own tabs.
void TfrmPadraoGrid::movePadraoTabLast() {
  tshPadrao.setParent(nullptr);
  tshPadrao.setParent(&pgcPadrao);
}

void TfrmPadraoGrid::FormCreate() { dtsPadraoStateChange(); }

void TfrmPadraoGrid::FormActivate() {}

// Cancels on the data set itself and not through sbtCancelarClick(), so no question holds up the
// closing. An override that wants to keep the edit must post it before calling this step.
void TfrmPadraoGrid::FormClose(forms::CloseAction& action) {
  if (ClientDataSet* d = currentDataSet(); d && d->editing()) d->cancel();
  action = forms::CloseAction::Free;
}

// With no data set all three flags are false, which leaves refresh, print and ordering enabled. An
// open, empty set in browse state also enables include, but not alter, delete or search; once a
// record is being inserted, confirm and cancel are the only data commands left on.
void TfrmPadraoGrid::dtsPadraoStateChange() {
  const ClientDataSet* d = currentDataSet();
  const bool open = d && d->active();
  const bool editing = open && d->editing();
  const bool rows = open && !d->isEmpty();
  sbtIncluir.setEnabled(open && !editing);
  sbtAlterar.setEnabled(rows && !editing);
  sbtExcluir.setEnabled(rows && !editing);
  sbtConfirmar.setEnabled(editing);
  sbtCancelar.setEnabled(editing);
  sbtVerificar.setEnabled(!editing);
  sbtImprimir.setEnabled(!editing);
  mnuProcurar.setEnabled(rows && !editing);
  mnuOrdenar.setEnabled(!editing);
  // The twins are copied last, from the finished button flags. An override that changes a button
  // after calling this step must set the menu item as well.
  mnuIncluir.setEnabled(sbtIncluir.enabled());
  mnuAlterar.setEnabled(sbtAlterar.enabled());
  mnuExcluir.setEnabled(sbtExcluir.enabled());
  mnuConfirmar.setEnabled(sbtConfirmar.enabled());
  mnuCancelar.setEnabled(sbtCancelar.enabled());
  mnuVerificar.setEnabled(sbtVerificar.enabled());
}

void TfrmPadraoGrid::sbtIncluirClick() {
  if (ClientDataSet* d = currentDataSet(); d && d->active()) d->append();
}

void TfrmPadraoGrid::sbtAlterarClick() {
  if (ClientDataSet* d = currentDataSet(); d && d->active() && !d->isEmpty()) d->edit();
}

void TfrmPadraoGrid::sbtExcluirClick() {
  ClientDataSet* d = currentDataSet();
  // Leaves before the question, so the user is not asked to confirm a delete that has no record.
  if (!d || !d->active() || d->isEmpty()) return;
  if (msgBase.ShowMsg("Excl")) d->remove();
}

void TfrmPadraoGrid::sbtConfirmarClick() {
  if (ClientDataSet* d = currentDataSet(); d && d->editing()) d->post();
}

void TfrmPadraoGrid::sbtCancelarClick() {
  ClientDataSet* d = currentDataSet();
  if (!d || !d->editing()) return;
  if (msgBase.ShowMsg("Canc")) d->cancel();
}

void TfrmPadraoGrid::sbtVerificarClick() { dtsPadraoStateChange(); }

void TfrmPadraoGrid::sbtFecharClick() { close(); }

void TfrmPadraoGrid::sbtAjudaClick() { showHelp(); }

void TfrmPadraoGrid::sbtImprimirClick() {}

void TfrmPadraoGrid::mnuProcurarClick() {
  ClientDataSet* d = currentDataSet();
  // Pesquisar throws std::logic_error for a closed data set, so that case ends quietly here.
  if (!d || !d->active() || d->isEmpty()) return;
  Pesquisar(dialogs(), dtsPadrao, caption(), false, true);
}

void TfrmPadraoGrid::mnuOrdenarClick() {
  ClientDataSet* d = currentDataSet();
  if (!d || !d->active() || d->editing()) return;
  // A column without a field yields null and keeps the present order.
  if (Field* f = dbgPadrao.selectedField()) d->setIndexFieldNames(f->name());
}

// The key is zeroed before the button is tested, so the grid does not act on Insert or Ctrl+Delete
// even while the command is disabled. Down is judged by position: with 5 rows in view the test
// holds from row 4 on, and with none it holds from -1, so an empty view drops the key too.
void TfrmPadraoGrid::dbgPadraoKeyDown(forms::DBGrid& grid, int& key, forms::ShiftState shift) {
  // Only a grid on the current data set answers to the toolbar's commands.
  ClientDataSet* d = currentDataSet();
  if (!d || grid.dataSet() != d) return;
  const bool plain = !shift.ctrl && !shift.alt && !shift.shift;
  if (key == forms::vk::Insert && plain) {
    key = 0;
    if (sbtIncluir.effectiveEnabled()) sbtIncluir.click();
  } else if (key == forms::vk::Delete && shift.ctrl && !shift.alt) {
    key = 0;
    if (sbtExcluir.effectiveEnabled()) sbtExcluir.click();
  } else if (key == forms::vk::Down && plain && d->state() == DataSetState::Browse &&
             d->currentViewRow() >= d->viewRowCount() - 1 && !sbtIncluir.effectiveEnabled()) {
    key = 0;  // the grid would append a record below the last one
  }
}

void TfrmPadraoGrid::dbgPadraoKeyPress(forms::DBGrid&, char32_t&) {}

}  // namespace dlv::house
