// TfrmDadosGerRel: the house base of a report dialog, and the report definitions it runs.
//
// A report definition is found by its code in the report directory (login().reportDirectory,
// or the dialog's own reportDirectory when set): the file "<directory>/<code>.json", whose
// format house/report_definition.h describes. Its "layouts" are offered in the report list; its
// "parameters" are the ones a dialog may fill; its query runs on the dialog's reportDatabase.
//
// What the dialog is made of:
//   lblCodTela             label with the screen code
//   grbDadosRel            group box for the dialog's own fields
//   lblRelat, cbbReportNames   the report list (layouts of the definition)
//   lblCodRel              the report code ("Dlv022"): the dialog sets its caption
//   panBotoes              speed buttons sbtPreview, sbtPrint, sbtSalvarComo, sbtFechar
//   rpddPadrao             the report component; its onBeforeGetQueryParams fills the parameters
//   msgPadrao, msgBase     the dialog's message table and the house standard messages
//
// Steps (virtual; a dialog overrides and calls the base where it needs it):
//   FormCreate          once after construction (createForm()): nothing.
//   FormActivate        every activation: fills the report list from the definition when the
//                       list is empty and the definition exists (a missing one is reported by
//                       the actions, not here).
//   FormClose(action)   the action is Hide: the code that showed the dialog can still read it.
//   sbtPreviewClick, sbtPrintClick, sbtSalvarComoClick   run the report (runReport below).
//   sbtFecharClick      closes the dialog.
// runReport(action): loads the definition, which when missing is refused with the text of
// "Arq_Rel_Err" (report code and directory filled in; the dialog's table first, the house text
// otherwise) through MensErro; for save-as asks for the target file (no choice: silent abort);
// hands a fresh parameter list to rpddPadrao.onBeforeGetQueryParams; runs the definition
// (house/report_engine.h) on reportDatabase; then gives the run, with the parameters in the order
// they were set and the laid-out document, to the dialogs seam (Dialogs::runReport).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/variant.h"
#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/dialogs.h"
#include "forms/form.h"
#include "house/messages.h"
#include "house/report_definition.h"

namespace dlv::house {

// Lends the connection a report query runs on for the length of one call.
using ReportDatabase = std::function<void(const std::function<void(db::Connection&)>&)>;

// The report component of a report dialog.
class TReportDesigner : public forms::Component {
 public:
  std::function<void(ReportParams&)> onBeforeGetQueryParams;
};

class TfrmDadosGerRel : public forms::Form {
 public:
  explicit TfrmDadosGerRel(forms::Dialogs& dialogs);
  ~TfrmDadosGerRel() override;

  forms::Label& lblCodTela;
  forms::GroupBox& grbDadosRel;
  forms::Label& lblRelat;
  forms::ComboBox& cbbReportNames;
  forms::Label& lblCodRel;
  forms::Panel& panBotoes;
  forms::SpeedButton& sbtPreview;
  forms::SpeedButton& sbtPrint;
  forms::SpeedButton& sbtSalvarComo;
  forms::SpeedButton& sbtFechar;
  TReportDesigner& rpddPadrao;
  TMessages& msgPadrao;
  TMessages& msgBase;

  // Empty: the login's report directory.
  std::string reportDirectory;
  // Where report queries run (the host's database); empty: a definition with a query is refused.
  ReportDatabase reportDatabase;
  std::string effectiveReportDirectory() const;
  const std::string& reportCode() const { return lblCodRel.caption(); }
  void setReportCode(std::string code) { lblCodRel.setCaption(std::move(code)); }

  virtual void FormCreate();
  virtual void FormActivate();
  virtual void FormClose(forms::CloseAction& action);
  virtual void sbtPreviewClick();
  virtual void sbtPrintClick();
  virtual void sbtSalvarComoClick();
  virtual void sbtFecharClick();

  void runReport(forms::ReportAction action);
};

}  // namespace dlv::house
