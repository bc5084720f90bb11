#include "house/pesquisa.h"

#include <stdexcept>

#include "forms/form.h"
#include "house/messages.h"

namespace dlv::house {

bool Pesquisar(forms::Dialogs& dialogs, DataSource& source, std::string_view title, bool /*multiSelect*/,
               bool /*showAll*/) {
  ClientDataSet* rows = source.dataSet();
  if (!rows || !rows->active())
    throw std::logic_error("Pesquisar \"" + std::string(title) + "\": data source '" + source.name() +
                           "' has no open data set");
  const auto picked = dialogs.pickList(*rows, title);
  if (!picked) return false;
  rows->setRecNo(*picked);
  return true;
}

void TBtnPesquisa::click() {
  forms::Form* owner = form();
  if (!owner) throw std::logic_error("Lookup button '" + name() + "' belongs to no form");
  if (beforePesq) beforePesq(*this);
  if (!dataSource || !dataSource->dataSet())
    throw std::logic_error("Lookup button '" + name() + "' has no data source with a data set");
  ClientDataSet& rows = *dataSource->dataSet();
  if (!rows.active() || rows.isEmpty()) {
    // Every refusal the user sees has words: a screen that named no text of its own gets one
    // that says which list has nothing to offer.
    const std::string text =
        emptyError.empty() ? "Nenhum item de \"" + (title.empty() ? name() : title) + "\" para escolher."
                           : emptyError;
    MensErro(owner->dialogs(), text, true);
  }
  if (!Pesquisar(owner->dialogs(), *dataSource, title, false, true)) return;
  exitOK_ = true;
  if (afterPesq) afterPesq(*this);
}

}  // namespace dlv::house
