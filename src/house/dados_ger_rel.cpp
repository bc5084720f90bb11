/*
 * Lets the user preview, print or save a report whose definition is looked up by the code in a
 * label. Activation fills the report list from that definition, and the three action buttons all
 * end in runReport, which loads the definition afresh, collects parameters, runs the query and
 * hands the result to the dialogs seam. The code therefore has to be set before the form is
 * activated for the list to be filled.
 */
#include "house/dados_ger_rel.h"

#include "core/abort.h"
#include "core/text_util.h"
#include "house/house_catalogue.h"
#include "house/login.h"
#include "house/report_engine.h"

namespace dlv::house {

// Members are initialised in the order the header declares them, so panBotoes has to stay ahead of
// the buttons that take its address.
TfrmDadosGerRel::TfrmDadosGerRel(forms::Dialogs& dialogs)
    : forms::Form(dialogs),
      lblCodTela(add<forms::Label>("lblCodTela")),
      grbDadosRel(add<forms::GroupBox>("grbDadosRel")),
      lblRelat(add<forms::Label>("lblRelat")),
      cbbReportNames(add<forms::ComboBox>("cbbReportNames")),
      lblCodRel(add<forms::Label>("lblCodRel")),
      panBotoes(add<forms::Panel>("panBotoes")),
      sbtPreview(add<forms::SpeedButton>("sbtPreview", &panBotoes)),
      sbtPrint(add<forms::SpeedButton>("sbtPrint", &panBotoes)),
      sbtSalvarComo(add<forms::SpeedButton>("sbtSalvarComo", &panBotoes)),
      sbtFechar(add<forms::SpeedButton>("sbtFechar", &panBotoes)),
      rpddPadrao(make<TReportDesigner>("rpddPadrao")),
      msgPadrao(make<TMessages>("msgPadrao")),
      msgBase(make<TMessages>("msgBase", houseMessages())) {
  lblRelat.setCaption("Relatório");
  cbbReportNames.setStyle(forms::ComboStyle::DropDownList);
  sbtPreview.setHint("Visualizar");
  sbtPrint.setHint("Imprimir");
  sbtSalvarComo.setHint("Salvar como");
  sbtFechar.setHint("Fechar");
  // The handlers call virtual methods when the event happens, so an override in a derived dialog
  // is the one that runs.
  sbtPreview.onClick = [this](forms::Control&) { sbtPreviewClick(); };
  sbtPrint.onClick = [this](forms::Control&) { sbtPrintClick(); };
  sbtSalvarComo.onClick = [this](forms::Control&) { sbtSalvarComoClick(); };
  sbtFechar.onClick = [this](forms::Control&) { sbtFecharClick(); };
  onActivate = [this](forms::Form&) { FormActivate(); };
  onClose = [this](forms::Form&, forms::CloseAction& action) { FormClose(action); };
}

// Called here because this class's own members are destroyed before the base destructor runs.
TfrmDadosGerRel::~TfrmDadosGerRel() { releaseOwned(); }

std::string TfrmDadosGerRel::effectiveReportDirectory() const {
  return reportDirectory.empty() ? login().reportDirectory : reportDirectory;
}

void TfrmDadosGerRel::FormCreate() {}

void TfrmDadosGerRel::FormActivate() {
  // A list that already has items is kept, so coming back to the dialog does not reset the
  // selected entry.
  if (cbbReportNames.itemCount() > 0 || reportCode().empty()) return;
  const auto def = loadReportDefinition(effectiveReportDirectory(), reportCode());
  if (!def) return;
  for (const auto& layout : def->layouts) cbbReportNames.addItem(layout);
  if (cbbReportNames.itemCount() > 0) cbbReportNames.setItemIndex(0);
}

void TfrmDadosGerRel::FormClose(forms::CloseAction& action) { action = forms::CloseAction::Hide; }

void TfrmDadosGerRel::sbtPreviewClick() { runReport(forms::ReportAction::Preview); }

void TfrmDadosGerRel::sbtPrintClick() { runReport(forms::ReportAction::Print); }

void TfrmDadosGerRel::sbtSalvarComoClick() { runReport(forms::ReportAction::SaveAs); }

void TfrmDadosGerRel::sbtFecharClick() { close(); }

void TfrmDadosGerRel::runReport(forms::ReportAction action) {
  const std::string directory = effectiveReportDirectory();
  const auto def = loadReportDefinition(directory, reportCode());
  if (!def) {
    const std::string& own = msgPadrao.Msg("Arq_Rel_Err");
    // Msg gives an empty text for an unknown key, which is what lets the house text step in.
    const std::string& pattern = own.empty() ? msgBase.Msg("Arq_Rel_Err") : own;
    // The abort requested here keeps the code below from using a missing definition.
    MensErro(dialogs(), formatMessage(pattern, {reportCode(), directory}), true);
  }
  forms::ReportRun run;
  run.report = reportCode();
  run.action = action;
  if (action == forms::ReportAction::SaveAs) {
    forms::FileDialogOptions options;
    options.title = "Salvar como";
    options.filter = "Documento PDF (*.pdf)|*.pdf|Todos os Arquivos (*.*)|*.*";
    options.defaultExt = ".pdf";
    // The file is asked for before the query runs, so a cancelled choice costs no database work.
    const auto path = dialogs().saveFile(options);
    if (!path) abortSilently();
    run.path = *path;
  }
  ReportParams params(def->parameters);
  if (rpddPadrao.onBeforeGetQueryParams) rpddPadrao.onBeforeGetQueryParams(params);
  // Values are copied only after the hook has filled them; taken earlier, the run would lack them.
  run.parameters = params.values();
  if (reportDatabase)
    reportDatabase([&](db::Connection& c) { run.document = runReportDefinition(*def, params, &c); });
  else
    run.document = runReportDefinition(*def, params, nullptr);
  dialogs().runReport(run);
}

}  // namespace dlv::house
