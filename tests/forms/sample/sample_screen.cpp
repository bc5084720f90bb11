/*
 * Builds a small order-like form over an in-memory data set and drives it from scripted test
 * steps. The host creates the screen on first opening; the screen wires its controls in its
 * constructor, and the handlers find controls by name when they fire. Grid and field controls
 * share one data source, so moving the current record changes what the detail handlers send.
 * Server traffic goes through the host, which logs the request and replies from queues filled
 * during set-up, so answers must be queued before the action that consumes them.
 */
#include "forms/sample/sample_screen.h"

#include <map>

#include "core/abort.h"
#include "core/packet_codec.h"
#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/db_controls.h"
#include "forms/edits.h"
#include "forms/grid.h"
#include "forms/menus.h"
#include "forms/page_control.h"

namespace dlv::forms::sample {

namespace {

// Handed to the combo as a unique_ptr, so the entry owns its code while the list shows only the
// caption.
struct TipoItem : ItemObject {
  explicit TipoItem(std::string c) : code(std::move(c)) {}
  std::string code;
};

DataPacket sampleRows() {
  DataPacket p;
  p.fields = {{"CODIGO", FieldType::String, 4}, {"DESCR", FieldType::String, 20},
              {"QTD", FieldType::Float},        {"SIT", FieldType::String, 1},
              {"OBS", FieldType::Blob},         {"DTMOV", FieldType::DateTime}};
  // Values are positional and must follow the order of p.fields. OBS gets an empty Variant, and
  // the rows differ only in the four parameters.
  auto row = [](const char* c, const char* d, double q, const char* s) {
    return PacketRow{RowKind::Unchanged,
                     {Variant(c), Variant(d), Variant(q), Variant(s), Variant(),
                      Variant(DateTime::fromParts(2026, 12, 18))},
                     {}};
  };
  p.rows = {row("A1", "Café", 2, "1"), row("B2", "Suco", 10.5, "3"), row("C3", "Pão", 0, "2")};
  return p;
}

}  // namespace

class SampleScreen {
 public:
  // build() runs in the constructor body because it uses cdsItens_ and dtsItens_, which are
  // initialised after form_. Its handlers capture this, so the object must stay at one address.
  SampleScreen(SampleHost& host, Dialogs& dialogs) : host_(host), form_(dialogs) { build(); }

  Form& form() { return form_; }
  ClientDataSet& itens() { return cdsItens_; }

 private:
  // Appends words separated by a space, so "tipo" followed by "tab" reads "tipo tab". The label is
  // created at the end of build(), so nothing may trace before then.
  void trace(const std::string& what) {
    auto& label = form_.get<Label>("lblTrace");
    label.setCaption(label.caption().empty() ? what : label.caption() + " " + what);
  }
  // Shows the text before throwing, since Abort() is given none. The throw also stops the calling
  // handler, so no code after a refusal runs.
  [[noreturn]] void refuse(Control& focusOn, const std::string& text) {
    focusOn.setFocus();
    form_.dialogs().showMessage(MessageKind::Error, text);
    throw Abort();
  }

  void build() {
    // Ownership by name needs the form itself to carry one.
    auto& f = form_;
    auto& menu = f.make<MainMenu>("mnuPrincipal");
    auto& arquivo = menu.addItem("mnuArquivo", "&Arquivo");
    auto& salvar = arquivo.addItem("mnuSalvar", "&Salvar", "Ctrl+S");
    auto& mostrar = arquivo.addItem("mnuMostrar", "&Mostrar logotipo");
    salvar.onClick = [this](MenuItem&) { save(); };
    mostrar.onClick = [this](MenuItem& item) {
      // Flipping first makes the logo follow the new state. The image starts hidden, which matches
      // an unchecked item.
      item.setChecked(!item.checked());
      form_.get<Image>("imgLogo").setVisible(item.checked());
    };

    auto& header = f.add<Panel>("panCabecalho");
    f.add<Label>("lblCodigo", &header).setCaption("Código");
    auto& codigo = f.add<MaskEdit>("medCodigo", &header);
    codigo.setEditMask(">aaaa;0; ");
    // Same width as the CODIGO field in sampleRows(), whose value pick() copies here.
    codigo.setMaxLength(4);
    auto& nome = f.add<Edit>("edtNome", &header);
    nome.setCharCase(CharCase::Upper);
    nome.onChange = [this](Control&) {
      form_.get<Label>("lblNomeEco").setCaption(form_.get<Edit>("edtNome").text());
    };
    f.add<Label>("lblNomeEco", &header);
    f.add<DateEdit>("depData", &header);
    auto& tipo = f.add<ComboBox>("cbbTipo", &header);
    tipo.addItem("Nacional", std::make_unique<TipoItem>("1"));
    tipo.addItem("Internacional", std::make_unique<TipoItem>("2"));
    tipo.onChange = [this](Control&) { trace("tipo"); };
    auto& busca = f.add<SpeedButton>("btpBusca", &header);
    busca.setHint("Pesquisar item");
    busca.onClick = [this](Control&) { pick(); };
    header.onEnter = [this](Control&) { trace("panCabecalho>"); };
    // The trace is written before the check, so a refused exit still leaves its word in lblTrace.
    header.onExit = [this](Control&) {
      trace("<panCabecalho");
      if (form_.get<MaskEdit>("medCodigo").text().empty())
        refuse(form_.get<MaskEdit>("medCodigo"), "Código deve ser informado.");
    };

    auto& toolbar = f.add<Panel>("panMenu");
    auto& codeButton = f.add<SpeedButton>("sbtCodigo", &toolbar);
    codeButton.setHint("Muda por código");
    codeButton.onClick = [this](Control&) {
      auto& pages = form_.get<PageControl>("pgcDados");
      pages.setActivePage(&form_.get<TabSheet>("tshDetalhe"));
      form_.get<ComboBox>("cbbTipo").setItemIndex(1);
      // Traced last, so words added by onChange handlers while the two setters run come before
      // "code".
      trace("code");
    };
    // This button fails with an ordinary exception carrying a message, the next one with a bare
    // Abort, giving scripts both kinds of handler failure.
    auto& falha = f.add<SpeedButton>("sbtFalha", &toolbar);
    falha.onClick = [](Control&) { throw std::runtime_error("Falha inesperada no servidor"); };
    auto& aborta = f.add<SpeedButton>("sbtAborta", &toolbar);
    aborta.onClick = [](Control&) { throw Abort(); };
    f.add<Image>("imgLogo", &toolbar).setVisible(false);

    dtsItens_.setDataSet(&cdsItens_);
    cdsItens_.loadPacket(sampleRows());
    auto& pages = f.add<PageControl>("pgcDados");
    auto& lista = f.add<TabSheet>("tshLista", &pages);
    lista.setCaption("Lista");
    auto& detalhe = f.add<TabSheet>("tshDetalhe", &pages);
    detalhe.setCaption("Detalhe");
    pages.setActivePage(&lista);
    // Assigned after the first setActivePage, so choosing the initial page cannot run it. Going
    // back to tshLista only traces; opening tshDetalhe also sends the current row's CODIGO, for
    // example "B2" after pick() has moved there.
    pages.onChange = [this](Control&) {
      trace("tab");
      if (form_.get<PageControl>("pgcDados").activePage()->name() == "tshDetalhe")
        host_.call("GetDetalhe", {Variant(cdsItens_.fieldByName("CODIGO").asString())});
    };

    auto& grid = f.add<DBGrid>("dbgItens", &lista);
    grid.setDataSource(&dtsItens_);
    grid.addColumn("CODIGO", "Código").readOnly = true;
    grid.addColumn("DESCR", "Descrição");
    grid.addColumn("QTD", "Qtde.");
    grid.addColumn("SIT", "Sit");
    // Paints the whole cell: the colour must be set before the text, and the fill must precede the
    // text or it would cover it. Row B2 has SIT "3" and turns red unless selected, while A1 with
    // "1" keeps the canvas colour.
    grid.onDrawColumnCell = [](DBGrid& g, Canvas& canvas, const Rect& rect, int, Column& column,
                               DrawState state) {
      const Variant sit = g.rowValue("SIT");
      if (!state.selected && sit.toText() == "3") canvas.fontColor = clRed;
      canvas.fillRect(rect);
      canvas.textRect(rect, rect.left + 2, rect.top + 2, g.rowText(column));
    };
    grid.defaultDrawing = false;

    f.add<DBEdit>("dbeDescr", &detalhe).setDataSource(&dtsItens_);
    f.get<DBEdit>("dbeDescr").setDataField("DESCR");
    auto& dbt = f.add<DBText>("dbtCodigo", &detalhe);
    dbt.setDataSource(&dtsItens_);
    dbt.setDataField("CODIGO");
    f.add<DBNavigator>("dbnItens", &detalhe).setDataSource(&dtsItens_);
    auto& obs = f.add<DBRichEdit>("dbrObs", &detalhe);
    obs.setDataSource(&dtsItens_);
    obs.setDataField("OBS");

    auto& options = f.add<GroupBox>("grbOpcoes", &detalhe);
    options.setCaption("Opções");
    auto& movimento = f.add<DBDateEdit>("dbdMovimento", &options);
    movimento.setDataSource(&dtsItens_);
    movimento.setDataField("DTMOV");

    auto& popup = f.make<PopupMenu>("pmnItens");
    popup.addItem("pmnMarcar", "&Marcar").onClick = [this](MenuItem&) {
      form_.get<Label>("lblPopup").setCaption("marcado");
    };
    f.add<Label>("lblPopup");

    auto& senha = f.add<Button>("btnSenha");
    senha.setCaption("&Senha");
    senha.onClick = [this](Control&) { askPassword(); };

    auto& ok = f.add<Button>("btnOk");
    ok.setCaption("&Ok");
    ok.onClick = [this](Control&) { confirm(); };
    f.add<Label>("lblTrace");
  }

  void save() {
    cdsItens_.checkBrowseMode();
    if (!cdsItens_.hasChanges()) return;
    host_.call("SetItens", {Variant(cdsItens_.changePacket())});
    // Merged only after the call returns. If the call throws, the change log stays as it was and a
    // later save can send it again.
    cdsItens_.mergeChangeLog();
  }

  void pick() {
    auto& dialogs = form_.dialogs();
    const auto row = dialogs.pickList(cdsItens_, "Itens");
    // Tests whether a row was chosen, not its number; without a choice both the current record and
    // medCodigo stay untouched. The number goes to setRecNo unchanged, so both must count rows
    // alike.
    if (!row) return;
    cdsItens_.setRecNo(*row);
    form_.get<MaskEdit>("medCodigo").setText(cdsItens_.fieldByName("CODIGO").asString());
  }

  // A modal dialog of its own: the code after showModal runs once it has closed.
  void askPassword() {
    Form dialog(form_.dialogs(), "frmSenha");
    dialog.setCaption("Senha");
    auto& edit = dialog.add<Edit>("edtSenha");
    edit.setPasswordChar(U'*');
    auto& confirmar = dialog.add<Button>("btnConfirmar");
    confirmar.setCaption("&Confirmar");
    confirmar.setModalResult(ModalResult::Ok);
    // Only btnConfirmar sets Ok here, so closing with another result sends nothing. The dialog is
    // a local object, still alive when the edit is read.
    if (dialog.showModal() == ModalResult::Ok) host_.call("Autentica", {Variant(edit.text())});
  }

  void confirm() {
    auto& dialogs = form_.dialogs();
    // The answer is the index of the button: 0 is "Sim", and any other value cancels.
    if (dialogs.question("Confirma?", {"Sim", "Não"}) != 0) return;
    const auto date = form_.get<DateEdit>("depData").date();
    // A missing date is sent as an empty Variant, so the request keeps two arguments.
    host_.call("Confirma",
               {Variant(form_.get<MaskEdit>("medCodigo").text()), date ? Variant(*date) : Variant()});
    dialogs.showMessage(MessageKind::Information, "Confirmado.");
  }

  SampleHost& host_;
  Form form_;
  ClientDataSet cdsItens_{"cdsItens"};
  DataSource dtsItens_{"dtsItens"};
};

// Defined here because destroying screen_ needs the complete SampleScreen type, which exists only
// in this source file.
SampleHost::SampleHost() = default;
SampleHost::~SampleHost() = default;

// A size such as "800x600" splits at the x into 800 and 600; std::stoi throws on text that is not
// a number. Server answers queue per method in script order, and a server step of another shape
// ends in StepFailure. A login step is accepted without effect.
void SampleHost::setUp(const scenario::Step& step) {
  if (step.verb() == "screen") {
    const std::string& size = step.word(1);
    const auto x = size.find('x');
    dialogs_.setScreenSize({std::stoi(size.substr(0, x)), std::stoi(size.substr(x + 1))});
    return;
  }
  if (step.verb() == "server" && step.size() == 4 && step.word(2) == "->") {
    answers_[step.word(1)].push_back(step.word(3));
    return;
  }
  if (step.verb() == "login") return;
  throw scenario::StepFailure("a set-up step of the sample screen", "'" + step.verb() + "'");
}

void SampleHost::open(const std::optional<std::string>&) {
  // Built once, so reopening keeps the edits, the trace and the current record.
  if (!screen_) screen_ = std::make_unique<SampleScreen>(*this, dialogs_);
  screen_->form().show();
  screen_->form().get<MaskEdit>("medCodigo").setFocus();
}

Form* SampleHost::screen() { return screen_ ? &screen_->form() : nullptr; }

void SampleHost::activate(bool active) {
  if (!screen_) return;
  active ? screen_->form().activate() : screen_->form().deactivate();
}

// Yields null before the first open() and for any other name.
ClientDataSet* SampleHost::dataSet(std::string_view name) {
  if (screen_ && name == "cdsItens") return &screen_->itens();
  return nullptr;
}

// Logs the call before looking for an answer, so unanswered calls are recorded too. With two
// answers queued for "Confirma", the first two calls take them in order and a third gets an empty
// Variant.
Variant SampleHost::call(std::string method, std::vector<Variant> arguments) {
  calls_.push_back({"Dlv25200.rdmManuDelivery", method, arguments});
  auto it = answers_.find(method);
  if (it == answers_.end() || it->second.empty()) return Variant();
  // Copied because pop_front destroys the queued string. The answer is consumed before parsing, so
  // malformed JSON throws but is not met again.
  std::string json = it->second.front();
  it->second.pop_front();
  return decodeVariant(nlohmann::json::parse(json));
}

// Unlike call(), a missing answer is an error here, so a script must queue one decision per
// request.
bool SampleHost::authorize() {
  if (authorizations_.empty()) throw HarnessError("authorization asked without a scripted answer");
  const bool granted = authorizations_.front();
  authorizations_.pop_front();
  return granted;
}

}  // namespace dlv::forms::sample
