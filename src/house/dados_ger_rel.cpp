/*
 * Reads report definitions from JSON files and drives the dialog that runs them. The definition
 * feeds two places: its layouts fill the report list on activation, and its parameter names limit
 * what a ReportParams accepts during a run. The preview, print and save-as buttons all end in
 * runReport, which loads the definition, asks for a file where needed, lets the dialog fill the
 * parameters and passes the result to the dialogs. The report code comes from the caption of
 * lblCodRel, so it must be set before activation or a run.
 */
#include "house/dados_ger_rel.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "core/abort.h"
#include "core/text_util.h"
#include "house/house_catalogue.h"
#include "house/login.h"

namespace dlv::house {
namespace {

// A missing member gives an empty list, while a member of the wrong type or a non-text item throws
// with the file and member named.
std::vector<std::string> textList(const nlohmann::json& doc, const char* member, const std::string& path) {
  std::vector<std::string> out;
  if (!doc.contains(member)) return out;
  const auto& list = doc.at(member);
  if (!list.is_array())
    throw std::runtime_error("Report definition '" + path + "': \"" + member + "\" is not a list");
  for (const auto& item : list) {
    if (!item.is_string())
      throw std::runtime_error("Report definition '" + path + "': \"" + member +
                               "\" holds a value that is no text");
    out.push_back(item.get<std::string>());
  }
  return out;
}

}  // namespace

bool ReportParams::exists(std::string_view name) const {
  for (const auto& d : declared_)
    if (equalsIgnoreCase(d, name)) return true;
  return false;
}

// The value list keeps the spelling used first: setting "cdfilial" to 1 and then "CDFILIAL" to 2
// leaves one entry, "cdfilial" with 2, in its old position.
void ReportParams::set(std::string_view name, Variant value) {
  if (!exists(name)) throw std::invalid_argument("Report query has no parameter '" + std::string(name) + "'");
  for (auto& [n, v] : values_) {
    if (equalsIgnoreCase(n, name)) {
      v = std::move(value);
      return;
    }
  }
  values_.emplace_back(std::string(name), std::move(value));
}

bool ExistParam(const ReportParams& params, std::string_view name) { return params.exists(name); }

std::string reportDefinitionPath(std::string_view directory, std::string_view code) {
  // The extension is appended as text, so a code containing a dot keeps it: "A.1" becomes
  // "A.1.json".
  return (std::filesystem::path(directory) / (std::string(code) + ".json")).string();
}

std::optional<ReportDefinition> loadReportDefinition(std::string_view directory, std::string_view code) {
  const std::string path = reportDefinitionPath(directory, code);
  std::error_code ec;
  // With an error code the test answers false instead of throwing, so an unreachable directory
  // counts as a missing definition too.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("Report definition '" + path + "' cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // Exceptions are switched off, so bad JSON comes back as a discarded value and the error below
  // can name the file.
  nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object())
    throw std::runtime_error("Report definition '" + path + "' is not a JSON object");
  ReportDefinition def;
  // An absent or non-text code falls back to the requested one, unlike the two lists, where a
  // wrong type is an error.
  def.code = doc.contains("code") && doc.at("code").is_string() ? doc.at("code").get<std::string>()
                                                                : std::string(code);
  def.layouts = textList(doc, "layouts", path);
  def.parameters = textList(doc, "parameters", path);
  return def;
}

// Members are initialised in declaration order, so panBotoes is bound before the buttons take its
// address as their parent. The handlers call the virtual steps only when an event fires, so an
// override in a derived dialog is the one that runs.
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
  sbtPreview.onClick = [this](forms::Control&) { sbtPreviewClick(); };
  sbtPrint.onClick = [this](forms::Control&) { sbtPrintClick(); };
  sbtSalvarComo.onClick = [this](forms::Control&) { sbtSalvarComoClick(); };
  sbtFechar.onClick = [this](forms::Control&) { sbtFecharClick(); };
  onActivate = [this](forms::Form&) { FormActivate(); };
  onClose = [this](forms::Form&, forms::CloseAction& action) { FormClose(action); };
}

// Called here while this class's members still exist; they are already gone when the base
// destructor runs.
TfrmDadosGerRel::~TfrmDadosGerRel() { releaseOwned(); }

std::string TfrmDadosGerRel::effectiveReportDirectory() const {
  // Looked up on each call, so a directory set after construction, here or in the login, takes
  // effect.
  return reportDirectory.empty() ? login().reportDirectory : reportDirectory;
}

void TfrmDadosGerRel::FormCreate() {}

void TfrmDadosGerRel::FormActivate() {
  // A filled list is left alone, which keeps the user's choice when the dialog is activated again.
  // Without a report code there is no file to look for.
  if (cbbReportNames.itemCount() > 0 || reportCode().empty()) return;
  const auto def = loadReportDefinition(effectiveReportDirectory(), reportCode());
  if (!def) return;
  for (const auto& layout : def->layouts) cbbReportNames.addItem(layout);
  // Selects the first layout, so the list does not start without a choice; a definition with no
  // layouts leaves it empty.
  if (cbbReportNames.itemCount() > 0) cbbReportNames.setItemIndex(0);
}

void TfrmDadosGerRel::FormClose(forms::CloseAction& action) { action = forms::CloseAction::Hide; }

void TfrmDadosGerRel::sbtPreviewClick() { runReport(forms::ReportAction::Preview); }

void TfrmDadosGerRel::sbtPrintClick() { runReport(forms::ReportAction::Print); }

void TfrmDadosGerRel::sbtSalvarComoClick() { runReport(forms::ReportAction::SaveAs); }

void TfrmDadosGerRel::sbtFecharClick() { close(); }

// The definition is loaded anew for each run, independently of what FormActivate read, so a
// changed file counts from the next click.
void TfrmDadosGerRel::runReport(forms::ReportAction action) {
  const std::string directory = effectiveReportDirectory();
  const auto def = loadReportDefinition(directory, reportCode());
  if (!def) {
    // An empty text from the dialog's own table means it does not define the message, and the
    // house wording is used.
    const std::string& own = msgPadrao.Msg("Arq_Rel_Err");
    const std::string& pattern = own.empty() ? msgBase.Msg("Arq_Rel_Err") : own;
    // Called with true, MensErro does not return, which is why def can be dereferenced below
    // without another test.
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
    const auto path = dialogs().saveFile(options);
    // Giving up the file choice ends the handler before any parameter is asked for or the report
    // started.
    if (!path) abortSilently();
    run.path = *path;
  }
  // Built from the declared names, so the callback can test a name with ExistParam before set,
  // which throws on an undeclared one.
  ReportParams params(def->parameters);
  if (rpddPadrao.onBeforeGetQueryParams) rpddPadrao.onBeforeGetQueryParams(params);
  // Holds only the parameters that were set; a declared one the callback skipped is not passed on.
  run.parameters = params.values();
  dialogs().runReport(run);
}

}  // namespace dlv::house
