// Pick lists over a data set: the search routine Pesquisar and the lookup button TBtnPesquisa
// that sits beside an editor.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/data_source.h"
#include "forms/buttons.h"
#include "forms/dialogs.h"

namespace dlv::house {

// Shows the rows of the source's data set in a modal pick list titled `title`. Returns true when
// the user chose a row, which is then the current row of the data set (its after-scroll runs);
// false when the list was closed without a choice (nothing moves). The third and fourth
// arguments of the classic call (the screens pass false and true) are accepted and unused.
// Throws std::logic_error naming the title when the source has no open data set.
bool Pesquisar(forms::Dialogs& dialogs, DataSource& source, std::string_view title, bool multiSelect = false,
               bool showAll = true);

// TBtnPesquisa: the lookup button beside an editor. A speed button: a click never takes the
// focus, so the editor keeps it and runs no exit step.
//
// A click runs, in order:
//   1. beforePesq (which usually reopens the list's query; an Abort there ends the click);
//   2. when the data set is closed or has no row: MensErro with emptyError, or when that is empty
//      with "Nenhum item de "<title>" para escolher." (ends the click);
//   3. Pesquisar over dataSource with title;
//   4. on a pick: the exit flag is set (exitOK() true) and afterPesq runs; without a pick
//      nothing else happens.
// The screens reset the flag with ExitOK(false) once they have used the pick.
class TBtnPesquisa : public forms::SpeedButton {
 public:
  using Event = std::function<void(TBtnPesquisa&)>;

  TBtnPesquisa() { setHint("Pesquisar"); }

  // The classic properties Associate, Title, DataSource, EmptyError and the BeforePesq and
  // AfterPesq events.
  forms::Control* associate = nullptr;  // the editor the button belongs to (not owned; may be null)
  std::string title;
  DataSource* dataSource = nullptr;
  std::string emptyError;
  Event beforePesq, afterPesq;

  bool exitOK() const { return exitOK_; }
  void ExitOK(bool on) { exitOK_ = on; }

  void click() override;

 private:
  bool exitOK_ = false;
};

}  // namespace dlv::house
