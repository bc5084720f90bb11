// TfrmPadraoGrid: the house base of a maintenance screen over a data grid.
//
// What it is made of (names as the screens address them):
//   lblCodTela                  label with the screen code ("DLV25200")
//   panMenu                     toolbar panel with the speed buttons sbtAjuda, sbtImprimir,
//                               sbtFechar, sbtIncluir, sbtAlterar, sbtExcluir, sbtVerificar,
//                               sbtConfirmar, sbtCancelar
//   mnuPrincipal                main menu: mnuOperacao (empty: the screen adds its views) and
//                               mnuManutencao with mnuIncluir, mnuAlterar, mnuExcluir, mnuProcurar,
//                               mnuVerificar, mnuCancelar, mnuConfirmar and mnuOrdenar (Ctrl+O)
//   pgcPadrao / tshPadrao       page control with the grid tab, holding dbgPadrao
//   dtsPadrao                   the data source of the current data set (a member, not a
//                               control); the toolbar and its menu twins act on its data set
//   msgPadrao                   the screen's message table (TMessages, the screen fills it)
//   msgBase                     the house standard messages ("Canc", "Excl", house_catalogue.h)
//
// Each menu item of a toolbar command clicks its button, so an item and its button always run the
// same step, and the state step gives each item its button's enabled state.
//
// Steps. Each is virtual: a screen overrides it and calls TfrmPadraoGrid::Step() ("inherited")
// where it needs the base behaviour, or leaves it out to replace it.
//   FormCreate         once, right after construction (createForm() does it): runs the state
//                      step, so every data command starts disabled.
//   FormActivate       every activation: nothing.
//   FormClose(action)  the window closes: a pending edit of the current data set is cancelled
//                      (without asking) and the action becomes Free.
//   dtsPadraoStateChange  every state change of dtsPadrao (wired to it): with D the current data
//                      set, "editing" meaning edit or insert state:
//                        sbtIncluir   D open and not editing
//                        sbtAlterar, sbtExcluir   D open with rows and not editing
//                        sbtConfirmar, sbtCancelar   D editing
//                        sbtVerificar, sbtImprimir   not editing
//                        mnuProcurar  D open with rows and not editing; mnuOrdenar not editing
//                      then the menu twins copy their buttons.
//   sbtIncluirClick    appends a record to D.          sbtAlterarClick  puts D into edit state.
//   sbtExcluirClick    asks "Excl" (Yes/No) and deletes D's current record on Yes.
//   sbtConfirmarClick  posts D when it is being edited (a before-post refusal keeps it editing).
//   sbtCancelarClick   when D is being edited, asks "Canc" and cancels the edit on Yes.
//   sbtVerificarClick  the base refresh: runs the state step again (screens replace it).
//   sbtFecharClick     closes the screen.   sbtAjudaClick opens the form's help at its context
//                      (Form::helpFile, helpContext).   sbtImprimirClick: nothing.
//   mnuProcurarClick   a pick list over D titled with the screen caption (Pesquisar).
//   mnuOrdenarClick    orders D by the field of dbgPadrao's selected column.
//   dbgPadraoKeyDown   the grid key step (wired to dbgPadrao; screens wire it to their other
//                      grids). For a grid on the current data set: Insert runs the include
//                      command and Ctrl+Delete the delete command when they are enabled (the
//                      grid never inserts or deletes on its own, so the commands' steps and
//                      guards always apply); Down on the last row of a browsing data set, which
//                      would append a record, is dropped while include is disabled. Other keys,
//                      and every key of a grid on another data set, pass unchanged.
//   dbgPadraoKeyPress  the grid's typed characters: passed on unchanged.
//
// Lifetime: dtsPadrao observes the screen's current data set. A screen whose data sets are its
// own members (destroyed before this base) sets dtsPadrao's data set to null in its destructor.
#pragma once

#include <memory>
#include <utility>

#include "core/data_source.h"
#include "forms/buttons.h"
#include "forms/containers.h"
#include "forms/form.h"
#include "forms/grid.h"
#include "forms/menus.h"
#include "forms/page_control.h"
#include "house/messages.h"

namespace dlv::house {

// Constructs a base screen (or dialog) and runs its creation step, as the window framework did.
template <class T, class... Args>
std::unique_ptr<T> createForm(Args&&... args) {
  auto form = std::make_unique<T>(std::forward<Args>(args)...);
  form->FormCreate();
  return form;
}

class TfrmPadraoGrid : public forms::Form {
 public:
  explicit TfrmPadraoGrid(forms::Dialogs& dialogs);
  ~TfrmPadraoGrid() override;

  forms::Label& lblCodTela;
  forms::Panel& panMenu;
  forms::SpeedButton& sbtAjuda;
  forms::SpeedButton& sbtImprimir;
  forms::SpeedButton& sbtFechar;
  forms::SpeedButton& sbtIncluir;
  forms::SpeedButton& sbtAlterar;
  forms::SpeedButton& sbtExcluir;
  forms::SpeedButton& sbtVerificar;
  forms::SpeedButton& sbtConfirmar;
  forms::SpeedButton& sbtCancelar;

  forms::MainMenu& mnuPrincipal;
  forms::MenuItem& mnuOperacao;
  forms::MenuItem& mnuManutencao;
  forms::MenuItem& mnuIncluir;
  forms::MenuItem& mnuAlterar;
  forms::MenuItem& mnuExcluir;
  forms::MenuItem& mnuProcurar;
  forms::MenuItem& mnuVerificar;
  forms::MenuItem& mnuCancelar;
  forms::MenuItem& mnuConfirmar;
  forms::MenuItem& mnuOrdenar;

  forms::PageControl& pgcPadrao;
  forms::TabSheet& tshPadrao;
  forms::DBGrid& dbgPadrao;
  DataSource dtsPadrao{"dtsPadrao"};

  TMessages& msgPadrao;
  TMessages& msgBase;

  // Help file and context of the screen, for the help button of the rendering layer.

  // The current data set (behind dtsPadrao), or null.
  ClientDataSet* currentDataSet() const { return dtsPadrao.dataSet(); }
  // The current data set is open and in edit or insert state.
  bool editingCurrent() const;

  // Moves tshPadrao behind the tabs the screen added to pgcPadrao, for screens whose grid tab
  // comes last.
  void movePadraoTabLast();

  virtual void FormCreate();
  virtual void FormActivate();
  virtual void FormClose(forms::CloseAction& action);
  virtual void dtsPadraoStateChange();
  virtual void sbtIncluirClick();
  virtual void sbtAlterarClick();
  virtual void sbtExcluirClick();
  virtual void sbtConfirmarClick();
  virtual void sbtCancelarClick();
  virtual void sbtVerificarClick();
  virtual void sbtFecharClick();
  virtual void sbtAjudaClick();
  virtual void sbtImprimirClick();
  virtual void mnuProcurarClick();
  virtual void mnuOrdenarClick();
  virtual void dbgPadraoKeyDown(forms::DBGrid& grid, int& key, forms::ShiftState shift);
  virtual void dbgPadraoKeyPress(forms::DBGrid& grid, char32_t& key);
};

}  // namespace dlv::house
