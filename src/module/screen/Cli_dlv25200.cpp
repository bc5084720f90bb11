// Cli_dlv25200: the main screen's layout, data sets and lifecycle (creation, activation, close,
// server connections, branch parameters).
#include "module/screen/Cli_dlv25200.h"

#include <stdexcept>
#include <utility>

#include "contract/display_texts.h"
#include "core/text_util.h"
#include "db/lookups.h"
#include "forms/data_set_component.h"
#include "forms/dispatcher.h"
#include "house/login.h"
#include "house/messages.h"
#include "module/catalogue/catalogues.h"
#include "module/contracts/host_services.h"
#include "module/entry/entry.h"
#include "module/screen/data_set_looks.h"

namespace dlv::module {
namespace {

// Builds the delivery maintenance screen and runs its life from creation to close. The constructor
// places the controls, then links them to data sources, declares the data set fields and attaches
// the handlers, in that order. FormCreate connects to the server and takes over the calling
// screen's flight, and the first FormActivate checks the branch and loads what the screen needs
// from the server. Server replies pass through callServer into the data sets, which the controls
// show through their data sources. Closing first settles unsaved work, then disconnects and hands
// the screen to the module's holder, which destroys it later.
template <class T>
T& placed(forms::Form& form, std::string name, forms::Control* parent, int tabOrder = 0) {
  T& c = form.add<T>(std::move(name), parent);
  c.setTabOrder(tabOrder);
  return c;
}

// The form owns the label; the returned reference is what the constructor binds to its member, and
// it is valid until the components are released.
forms::Label& label(forms::Form& form, std::string name, forms::Control* parent, std::string caption) {
  auto& l = form.add<forms::Label>(std::move(name), parent);
  l.setCaption(std::move(caption));
  return l;
}

// Toolbar buttons get a hint instead of a caption. The commands that act on a delivery pass false
// for enabled and so start greyed, like their menu items.
forms::SpeedButton& tool(forms::Form& form, std::string name, forms::Control* parent, std::string hint,
                         bool enabled = true) {
  auto& b = form.add<forms::SpeedButton>(std::move(name), parent);
  b.setHint(std::move(hint));
  b.setEnabled(enabled);
  return b;
}

forms::TabSheet& sheet(forms::Form& form, std::string name, forms::Control* parent, std::string caption) {
  auto& t = form.add<forms::TabSheet>(std::move(name), parent);
  t.setCaption(std::move(caption));
  return t;
}

// Works for a menu and for an item alike, since both can take the role of the parent list:
// mnuDelivery is added to mnuOperacao and then receives mnuObsDel and mnuServDel itself.
forms::MenuItem& menu(forms::MenuItemList& parent, std::string name, std::string caption,
                      std::string_view shortcut = {}, bool enabled = true, bool checked = false) {
  auto& item = parent.addItem(std::move(name), std::move(caption), shortcut);
  item.setEnabled(enabled);
  item.setChecked(checked);
  return item;
}

// One pattern for the money fields declared below; it keeps one whole digit and two decimals, so a
// zero amount still reads as a number and not as a blank.
constexpr const char* kMoney = "#,###,##0.00";

}  // namespace

// The members are references bound to components that the form creates. C++ initializes members in
// the order the class declares them, not in the order of this list, so a parent such as
// panDelivery, pgcDelivery or mnuDelivery has to be declared ahead of what is placed on it. The
// four lookup queries take the host's database at this point, so the host services must be set
// before a screen is built.
TfrmManutDel::TfrmManutDel(forms::Dialogs& dialogs)
    : house::TfrmPadraoGrid(dialogs),
      sbtFechamento(tool(*this, "sbtFechamento", &panMenu, "Fechamento do Delivery", false)),
      sbtCancelDeliv(tool(*this, "sbtCancelDeliv", &panMenu, "Cancelar Delivery", false)),
      sbtRecalcDel(tool(*this, "sbtRecalcDel", &panMenu, "Recalcular Delivery", false)),
      sbtCanExpDelSAP(tool(*this, "sbtCanExpDelSAP", &panMenu, "Cancelar Exportação para o SAP", false)),
      imgFechamento(add<forms::Image>("imgFechamento", &panMenu)),
      imgCancFecham(add<forms::Image>("imgCancFecham", &panMenu)),
      panDelivery(add<forms::Panel>("panDelivery")),
      lblFilial(label(*this, "lblFilial", &panDelivery, "Filial")),
      medFilial(placed<forms::MaskEdit>(*this, "medFilial", &panDelivery, 0)),
      btpFilial(add<house::TBtnPesquisa>("btpFilial", &panDelivery)),
      edtFilial(placed<forms::Edit>(*this, "edtFilial", &panDelivery, 1)),
      lblDataRef(label(*this, "lblDataRef", &panDelivery, "Plano de Vôo")),
      depData(placed<house::TDateEditPlus>(*this, "depData", &panDelivery, 2)),
      lblCia(label(*this, "lblCia", &panDelivery, "Cia/Vôo/Trecho")),
      medSgCia(placed<forms::Edit>(*this, "medSgCia", &panDelivery, 3)),
      btpCia(add<house::TBtnPesquisa>("btpCia", &panDelivery)),
      medNrVoo(placed<forms::Edit>(*this, "medNrVoo", &panDelivery, 4)),
      btpVoo(add<house::TBtnPesquisa>("btpVoo", &panDelivery)),
      cbbTrecho(placed<forms::ComboBox>(*this, "cbbTrecho", &panDelivery, 5)),
      tshDelivery(sheet(*this, "tshDelivery", &pgcPadrao, "Deliveries do Vôo")),
      pgcDelivery(add<forms::PageControl>("pgcDelivery", &tshDelivery)),
      tshObsDel(sheet(*this, "tshObsDel", &pgcDelivery, "Delivery")),
      dbgDelivery(placed<forms::DBGrid>(*this, "dbgDelivery", &tshObsDel, 0)),
      panObsDelivery(add<forms::Panel>("panObsDelivery", &tshObsDel)),
      panBotoes(add<forms::Panel>("panBotoes", &panObsDelivery)),
      sbtImp(tool(*this, "sbtImp", &panBotoes, "Importar")),
      pmnImporta(make<forms::PopupMenu>("pmnImporta")),
      mnuImpArquivo(menu(pmnImporta, "mnuImpArquivo", "Importar de &Arquivo...")),
      mnuImpReceita(menu(pmnImporta, "mnuImpReceita", "Importar de Outro &Delivery...")),
      sbtSalva(tool(*this, "sbtSalva", &panBotoes, "Salvar")),
      fpnObsDelivery(add<house::TFormatPanel>("fpnObsDelivery", &panBotoes)),
      Panel6(add<forms::Panel>("Panel6", &panBotoes)),
      sbtLimpar(tool(*this, "sbtLimpar", &Panel6, "Limpar")),
      panCancelDeliv(add<forms::Panel>("panCancelDeliv", &panObsDelivery)),
      dbrObsDelivery(placed<forms::DBRichEdit>(*this, "dbrObsDelivery", &panObsDelivery, 1)),
      tshServDel(sheet(*this, "tshServDel", &pgcDelivery, "Detalhes do Delivery")),
      lblDtMovimento(label(*this, "lblDtMovimento", &tshServDel, "Dt. Movimento")),
      depDtEmisDel(placed<house::TDBDateEditPlus>(*this, "depDtEmisDel", &tshServDel, 0)),
      lblEquip(label(*this, "lblEquip", &tshServDel, "Equipamento")),
      dbeSgEquip(placed<forms::DBEdit>(*this, "dbeSgEquip", &tshServDel, 1)),
      btpEquip(add<house::TBtnPesquisa>("btpEquip", &tshServDel)),
      lblPrefixo(label(*this, "lblPrefixo", &tshServDel, "Prefixo")),
      dbeSgPrefixo(placed<forms::DBEdit>(*this, "dbeSgPrefixo", &tshServDel, 2)),
      btpPrefixo(add<house::TBtnPesquisa>("btpPrefixo", &tshServDel)),
      cbbDescDel(placed<forms::ComboBox>(*this, "cbbDescDel", &tshServDel, 3)),
      dbeDescDel(placed<forms::DBEdit>(*this, "dbeDescDel", &tshServDel, 4)),
      dbeVrPeTaxa(placed<forms::DBEdit>(*this, "dbeVrPeTaxa", &tshServDel, 5)),
      lblTaxaAero(label(*this, "lblTaxaAero", &tshServDel, "Taxa Aeroporto")),
      dbeTaxaAero(placed<forms::DBEdit>(*this, "dbeTaxaAero", &tshServDel, 6)),
      lblTotalGeral(label(*this, "lblTotalGeral", &tshServDel, "Total Geral")),
      DBEdit8(placed<forms::DBEdit>(*this, "DBEdit8", &tshServDel, 7)),
      dbgServDelivery(placed<forms::DBGrid>(*this, "dbgServDelivery", &tshServDel, 8)),
      panNavigator(add<forms::Panel>("panNavigator")),
      dbtNome(add<forms::DBText>("dbtNome", &panNavigator)),
      dbnPadrao(add<forms::DBNavigator>("dbnPadrao", &panNavigator)),
      mnuDelivery(menu(mnuOperacao, "mnuDelivery", "&Deliveries do Vôo", {}, true, true)),
      mnuObsDel(menu(mnuDelivery, "mnuObsDel", "&Delivery", {}, true, true)),
      mnuServDel(menu(mnuDelivery, "mnuServDel", "D&etalhe do Delivery", {}, false)),
      mnuServVoo(menu(mnuOperacao, "mnuServVoo", "&Serviços do Vôo", {}, false)),
      mnuCancelDeliv(menu(mnuManutencao, "mnuCancelDeliv", "Cancelar &Delivery", "Ctrl+C", false)),
      mnuRecalcDel(menu(mnuManutencao, "mnuRecalcDel", "&Recalcular Delivery", "Ctrl+R", false)),
      mnufechamento(menu(mnuManutencao, "mnufechamento", "&Fechar Delivery", "Ctrl+D", false)),
      mnuCanExpDelSAP(
          menu(mnuManutencao, "mnuCanExpDelSAP", "Cancelar Exportação para o SAP", "Ctrl+S", false)),
      qryfilial(db::lookups::filialQuery(hostServices().hostDatabase)),
      qryAgrDeDe(db::lookups::agrDeDeQuery(hostServices().hostDatabase)),
      qryEquipCia(db::lookups::equipCiaQuery(hostServices().hostDatabase)),
      qryPrefixoCia(db::lookups::prefixoCiaQuery(hostServices().hostDatabase)) {
  setName("frmManutDel");
  setCaption("Manutenção de Delivery");
  lblCodTela.setCaption("DLV25200");
  helpFile = "DlvHelp.hlp";
  helpContext = 10125200;
  msgPadrao.setCatalogue(mainScreenCatalogue());
  // The order matters. declareFields looks up fields right after declaring them, and wireEvents
  // comes last so that setting texts, pages and enabled states in buildControls cannot run the
  // screen's handlers on a half-built form.
  buildControls();
  declareFields();
  wireEvents();
}

TfrmManutDel::~TfrmManutDel() {
  // Controls link to the data sources and data sets below, which are members: they go first.
  dtsPadrao.setDataSet(nullptr);
  releaseComponents();
  // The pointer is cleared only when it still names this screen, so destroying a closed screen
  // cannot wipe the entry of another one.
  if (mutableModuleState().frmManutDel == this) mutableModuleState().frmManutDel = nullptr;
}

// Sets the starting look and the links from control to data source to data set. It needs no data:
// the data sets are linked here while still without rows, and the controls fill when packets are
// loaded later.
void TfrmManutDel::buildControls() {
  imgFechamento.setVisible(false);
  imgFechamento.setGlyph("fechamento");
  imgCancFecham.setVisible(false);
  imgCancFecham.setGlyph("cancfecham");
  // The two hidden images serve as glyph stores. The closing button starts with the glyph of
  // imgFechamento, and imgCancFecham holds the second one ready.
  sbtFechamento.setGlyph(imgFechamento.glyph());

  panMenu.setTabOrder(0);
  // Regions from top to bottom: toolbar, flight header, pages, navigator strip.
  panDelivery.setTabOrder(1);
  pgcPadrao.setTabOrder(2);
  panNavigator.setTabOrder(3);

  // The mask has four positions and the length limit is 4; change both together if the branch code
  // ever grows.
  medFilial.setEditMask(">aaaa;0; ");
  medFilial.setMaxLength(4);
  // The branch name is display only. Being out of the tab order, it lets Tab go from the branch
  // (0) straight to the date (2).
  edtFilial.setEnabled(false);
  edtFilial.setReadOnly(true);
  edtFilial.setTabStop(false);
  medSgCia.setCharCase(forms::CharCase::Upper);
  medNrVoo.setCharCase(forms::CharCase::Upper);
  cbbTrecho.setStyle(forms::ComboStyle::DropDownList);

  // Each search button ties three things together: the field it serves, the title of its list and
  // the source of the rows. The sources named here get their data sets further down, which is
  // early enough because no search can run before the form is shown.
  btpFilial.associate = &medFilial;
  btpFilial.title = "Filial";
  btpFilial.dataSource = &dtsFilial;
  btpFilial.emptyError = "Não há filial informada.";
  btpCia.associate = &medSgCia;
  btpCia.title = "Companhia";
  btpCia.dataSource = &dtsCompaninha;
  btpCia.emptyError =
      "Não há companhia cadastrada para a filial informada com plano de vôo gerado para a data informada.";
  btpVoo.associate = &medNrVoo;
  btpVoo.title = "Vôo";
  btpVoo.dataSource = &dtsVooTrecho;
  btpVoo.emptyError = "Não há vôo cadastrado para a companhia informada.";
  btpEquip.associate = &dbeSgEquip;
  btpEquip.title = "Equipamento";
  btpEquip.dataSource = &dtsEquipCia;
  btpPrefixo.associate = &dbeSgPrefixo;
  btpPrefixo.title = "Prefixo";
  btpPrefixo.dataSource = &dtsPrefixoCia;

  // The grid tab comes after the deliveries tab.
  movePadraoTabLast();
  tshPadrao.setCaption("Serviços do Vôo");
  // Both pages start disabled, in step with their menu items mnuServVoo and mnuServDel, which the
  // constructor created disabled. Keep the two in agreement when changing the opening state.
  tshPadrao.setEnabled(false);
  tshServDel.setEnabled(false);
  pgcPadrao.setActivePage(&tshDelivery);
  pgcDelivery.setActivePage(&tshObsDel);

  // The sources are fixed to one data set each in this block. The lookup queries are not data sets
  // themselves, so their inner data set is linked. dtsPadrao stands apart: it points to the data
  // set of the current view.
  dtsDelivery.setDataSet(&cdsDelivery);
  dtsServicoDel.setDataSet(&cdsServicoDel);
  dtsPlanoVoo.setDataSet(&cdsPlanoVoo);
  dtsServPlano.setDataSet(&cdsServPlano);
  dtsCompaninha.setDataSet(&cdsCompaninha);
  dtsVooTrecho.setDataSet(&cdsVooTrecho);
  dtsGOCanExpDelSAP.setDataSet(&cdsGOCanExpDelSAP);
  dtsPesqServico.setDataSet(&cdsPesqServico);
  dtsFilial.setDataSet(&qryfilial.dataSet());
  dtsAgrDeDe.setDataSet(&qryAgrDeDe.dataSet());
  dtsEquipCia.setDataSet(&qryEquipCia.dataSet());
  dtsPrefixoCia.setDataSet(&qryPrefixoCia.dataSet());
  dtsPesqObsDel.setDataSet(&cdsPesqObsDel);
  // The screen opens on the deliveries view, whose data set the toolbar acts on.
  dtsPadrao.setDataSet(&cdsDelivery);

  dbgDelivery.setDataSource(&dtsDelivery);
  dbgDelivery.setColor(forms::clInfoBk);
  dbgDelivery.readOnly = true;
  dbgDelivery.options.editing = false;
  // With default drawing off, the cells are left to dbgDeliveryDrawColumnCell, attached in
  // wireEvents. A column added here has to be handled there too.
  dbgDelivery.defaultDrawing = false;
  dbgDelivery.addColumn("IDSITDEL", "Sit", 20);
  dbgDelivery.addColumn("NUMERO", "Delivery", 126);
  dbgDelivery.addColumn("IDTIPNACDEL", "Tipo", 29);

  // Switched off as one panel, which covers the note editor and also the import, save and clear
  // buttons that sit inside it through panBotoes and Panel6.
  panObsDelivery.setEnabled(false);
  panCancelDeliv.setCaption("Observação do Delivery");
  dbrObsDelivery.setDataSource(&dtsDelivery);
  dbrObsDelivery.setDataField("TXOBSDEL");

  // The edit fields of this page belong to two data sets: the movement date to the delivery,
  // equipment and registration to the flight-plan leg. That is why an edit on this page can leave
  // pending work in both.
  depDtEmisDel.setDataSource(&dtsDelivery);
  depDtEmisDel.setDataField("DTEMISDEL");
  depDtEmisDel.setColor(house::kRequiredFieldColor);
  depDtEmisDel.validDateColor = forms::clBlue;
  depDtEmisDel.dayNames = {"Domingo", "Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado"};
  dbeSgEquip.setDataSource(&dtsPlanoVoo);
  dbeSgEquip.setDataField("SGEQUIP");
  dbeSgEquip.setColor(house::kRequiredFieldColor);
  dbeSgPrefixo.setDataSource(&dtsPlanoVoo);
  dbeSgPrefixo.setDataField("SGPREFIXO");
  // Labels, fields and search buttons are switched together, so a search button is not usable
  // beside a locked field.
  for (forms::Control* c :
       std::initializer_list<forms::Control*>{&lblDtMovimento, &depDtEmisDel, &lblEquip, &dbeSgEquip,
                                              &btpEquip, &lblPrefixo, &dbeSgPrefixo, &btpPrefixo})
    c->setEnabled(false);
  // The five entries are matched by position with the five slots of arDescDel in the module state,
  // which name the field behind each entry. Reordering or adding a text here means changing that
  // array as well.
  cbbDescDel.setStyle(forms::ComboStyle::DropDownList);
  for (const char* text : {"Desconto de Delivery", "Desconto de Desvalorização", "Desconto Cont. Fixo",
                           "Desconto Cont. Condicional", "Total de Descontos"})
    cbbDescDel.addItem(text);
  // These amounts are shown and not typed: they are read-only, although their source is the same
  // delivery record that the movement date edits.
  for (forms::DBEdit* e : {&dbeDescDel, &dbeVrPeTaxa, &dbeTaxaAero, &DBEdit8}) {
    e->setDataSource(&dtsDelivery);
    e->setReadOnly(true);
  }
  // One edit serves the five discounts. It starts on VRTOTDESC, and cbbDescDelChange runs when the
  // user picks another entry.
  dbeDescDel.setDataField("VRTOTDESC");
  dbeVrPeTaxa.setDataField("VRPETXAERO");
  dbeTaxaAero.setDataField("VRTXAERO");
  DBEdit8.setDataField("VRTOTDELIV");

  dbgServDelivery.setDataSource(&dtsServicoDel);
  dbgServDelivery.setColor(forms::clInfoBk);
  dbgServDelivery.options.tabs = true;
  dbgServDelivery.options.alwaysShowSelection = true;
  dbgServDelivery.addColumn("IDSITSERSP", "Sit", 20).readOnly = true;
  dbgServDelivery.addColumn("SGAGRDEDE", "Agrup.Clas.", 64).readOnly = true;
  dbgServDelivery.addColumn("CDARVSERV", "Código", 90).readOnly = true;
  dbgServDelivery.addColumn("DSSERVICO", "Descrição", 200).readOnly = true;
  dbgServDelivery.addColumn("SGUNIDADE", "Unid.", 40).readOnly = true;
  dbgServDelivery.addColumn("SGCLASSE", "Classe", 45).readOnly = true;
  dbgServDelivery.addColumn("IDCICLO", "Ciclo", 45).readOnly = true;
  // This quantity and the next three are the columns left open for typing. The other eleven are
  // marked read-only one by one, so a new column is editable unless it is marked too.
  dbgServDelivery.addColumn("QTATUAPRODSP", "Qtde. Servico", 70);
  dbgServDelivery.addColumn("QTSERFATSP", "Qtde. Faturar", 70);
  dbgServDelivery.addColumn("QTSESBYUTSP", "Sby. Ut.", 55);
  dbgServDelivery.addColumn("QTSESBYNUTSP", "Sby. NUt.", 55);
  dbgServDelivery.addColumn("VRPRURESESP", "Preço Unitário", 80).readOnly = true;
  dbgServDelivery.addColumn("PRECOSBYUT", "Preço Sby.Ut.", 80).readOnly = true;
  dbgServDelivery.addColumn("PRECOSBYNUT", "Preço Sby.NUt.", 80).readOnly = true;
  dbgServDelivery.addColumn("VRTOTSERVR", "Total Serviço", 85).readOnly = true;

  // This grid reads dtsPadrao, not dtsServPlano. Its columns belong to the flight's services, but
  // the source starts on cdsDelivery, so the services appear once dtsPadrao has been pointed to
  // cdsServPlano.
  dbgPadrao.setDataSource(&dtsPadrao);
  dbgPadrao.setColor(forms::clInfoBk);
  dbgPadrao.readOnly = true;
  dbgPadrao.options.editing = false;
  dbgPadrao.options.rowSelect = true;
  dbgPadrao.options.alwaysShowSelection = true;
  // As in the delivery grid, the cells are left to a handler of this screen, here
  // dbgPadraoDrawColumnCell.
  dbgPadrao.defaultDrawing = false;
  dbgPadrao.addColumn("IDSITSERSP", "Sit.", 25);
  dbgPadrao.addColumn("CDARVSERV", "Código", 90);
  dbgPadrao.addColumn("DSSERVICO", "Descrição", 250);
  dbgPadrao.addColumn("NUMERO", "Delivery", 126);
  dbgPadrao.addColumn("NRNOTAFISC", "Nr.Nota Fiscal", 80);

  // The strip names the current delivery. The text is not the raw field value: DSDELIVERY has its
  // own text handler, set in declareFields.
  dbtNome.setDataSource(&dtsDelivery);
  dbtNome.setDataField("DSDELIVERY");
  dbnPadrao.setDataSource(&dtsDelivery);
  // The strip moves through the deliveries; deliveries are never created or deleted here, and
  // editing runs through the toolbar's commands.
  for (forms::NavButton b : {forms::NavButton::Insert, forms::NavButton::Delete, forms::NavButton::Edit,
                             forms::NavButton::Post, forms::NavButton::Cancel})
    dbnPadrao.setButtonVisible(b, false);
}

// The shape supplies the fields, and the lists add labels and formats to some of them. A field
// missing from a list still exists: DSDELIVERY is not listed for cdsDelivery, yet it gets a
// handler below, and cdsPlanoVoo has an empty list although two edits show its fields. The fields
// therefore exist before the first packet arrives, which the text handlers and edit masks depend
// on.
void TfrmManutDel::declareFields() {
  declareFromShape(cdsDelivery, false,
                   {{"NUMERO", "Delivery", true, nullptr},
                    {"IDSITDEL", "Sit", false, nullptr},
                    {"VRTXAEROR", nullptr, false, kMoney},
                    {"VRTXAEROD", nullptr, false, kMoney},
                    {"VRTOTDELIV", nullptr, false, kMoney},
                    {"VRPETXAERO", nullptr, false, "0.00%"},
                    {"IDTIPNACDEL", "Tipo", false, nullptr},
                    {"VRTXAERO", nullptr, false, kMoney}});
  declareFromShape(cdsServicoDel, false,
                   {{"CDFILIAL", nullptr, true, nullptr},
                    {"CDCIA", nullptr, true, nullptr},
                    {"NRVOO", nullptr, true, nullptr},
                    {"CDTRECHO", nullptr, true, nullptr},
                    {"NRITEMPLANSP", nullptr, true, nullptr},
                    {"DTHRPLAVOOPV", nullptr, true, nullptr},
                    {"CDAGRDEDE", nullptr, true, nullptr},
                    {"SGAGRDEDE", "Agrup.Clas.", true, nullptr},
                    {"CDARVSERV", "Código", true, nullptr},
                    {"CDFILIALNF", nullptr, true, nullptr},
                    {"NRLANCTONF", nullptr, true, nullptr},
                    {"CDSERVICO", "Código", false, nullptr},
                    {"DSSERVICO", "Descrição", true, nullptr},
                    {"SGUNIDADE", "Unid.", true, nullptr},
                    {"SGCLASSE", "Classe", true, nullptr},
                    {"IDCICLO", "Ciclo", true, nullptr},
                    {"QTSERFATSP", "Qtde. Faturar", true, nullptr},
                    {"QTSESBYUTSP", "Sby. Ut.", true, nullptr},
                    {"QTSESBYNUTSP", "Sby. NUt.", true, nullptr},
                    {"VRPRUDOLSESP", nullptr, false, kMoney},
                    {"VRPRURESESP", nullptr, false, kMoney},
                    {"PRECOSBYUT", "Preço Sby.Ut.", true, kMoney},
                    {"PRECOSBYNUT", "Preço Sby.NUt.", true, kMoney},
                    {"VRTOTSERVR", nullptr, false, kMoney},
                    {"VRTOTSERVD", nullptr, false, kMoney},
                    {"IDSITSERSP", "Sit", false, nullptr},
                    {"VRALTXPORT", nullptr, false, "0.00%"},
                    {"QTATUAPRODSP", "Qtde. Servico", false, nullptr}});
  declareFromShape(cdsPlanoVoo, true, {});
  declareFromShape(cdsServPlano, true,
                   {{"NUMERO", "Delivery", true, nullptr},
                    {"IDSITSERSP", "Sit.", false, nullptr},
                    {"CDSERVICO", "Código", false, nullptr},
                    {"DSSERVICO", "Descrição", true, nullptr},
                    {"NRDELIVERY", "Delivery", false, nullptr},
                    {"NRNOTAFISC", "Nr.Nota Fiscal", true, nullptr},
                    {"CDARVSERV", "Código", true, nullptr}});
  declareFromShape(cdsCompaninha, true,
                   {{"CDCIA", nullptr, false, nullptr},
                    {"SGCIA", "Sigla", true, nullptr},
                    {"NMCIA", "Nome", true, nullptr}});
  declareFromShape(cdsVooTrecho, true,
                   {{"CDCIA", nullptr, false, nullptr},
                    {"NRVOO", "Vôo", true, nullptr},
                    {"CDTRECHO", nullptr, false, nullptr},
                    {"SGTRECHO", "Trecho", true, nullptr}});
  declareFromShape(cdsParamComis, true, {});
  // The branch parameters the blocked-period check reloads, apart from the screen's own.
  declareSomeFromShape(cdsParamComisAux, "cdsParamComis",
                       {"IDALTERDELIV", "IDINTDLVPCP", "CDGRUPOPALTDEL", "DTBLOQDEL"}, true);

  declareFromShape(cdsGOCanExpDelSAP, true, {});
  declareFromShape(cdsPesqServico, true,
                   {{"CDARVSERV", "Código", true, nullptr},
                    {"CDSERVICO", nullptr, false, nullptr},
                    {"DSSERVICO", "Descrição", true, nullptr},
                    {"SGUNIDADE", "Unid.", true, nullptr},
                    {"IDSERVICO", nullptr, false, nullptr},
                    {"IDSERVESP", nullptr, false, nullptr},
                    {"VRPESOSE", nullptr, false, nullptr},
                    {"IDFATSE", nullptr, false, nullptr},
                    {"IDTIPMANUAL", "Nacionalidade", false, nullptr},
                    {"SGCLASSE", "Classe", true, nullptr},
                    {"IDCICLO", "Ciclo", true, nullptr}});
  declareFromShape(cdsCalcPreco, true, {});
  declareFromShape(cdsGerCodigo, true, {});
  declareFromShape(cdsTipoEmissaoDel, true, {});
  declareFromShape(cdsIdSitDel, true, {});
  declareFromShape(cdsGrOperFecha, true, {});
  declareFromShape(cdsPesqObsDel, true,
                   {{"NRDELIVERY", "Delivery", true, nullptr},
                    {"TXOBSDEL", nullptr, false, nullptr},
                    {"DTEMISDEL", "Emissão", true, nullptr},
                    {"SGCIA", "Cia.", true, nullptr},
                    {"NRVOO", "Vôo", true, nullptr},
                    {"SGTRECHO", "Trecho", true, nullptr}});
  declareFromShape(cdsPesqObsDel2, true, {});

  // Turns a two-argument member function into the three-argument callback the fields expect,
  // dropping the last flag. The handler therefore gives the same text whether or not that flag is
  // set.
  auto text = [this](void (TfrmManutDel::*handler)(Field&, std::string&)) {
    return [this, handler](Field& f, std::string& t, bool) { (this->*handler)(f, t); };
  };
  cdsDelivery.fieldByName("IDSITDEL").onGetText = text(&TfrmManutDel::cdsDeliveryIDSITDELGetText);
  cdsDelivery.fieldByName("IDTIPNACDEL").onGetText = text(&TfrmManutDel::cdsDeliveryIDTIPNACDELGetText);
  cdsDelivery.fieldByName("DSDELIVERY").onGetText = text(&TfrmManutDel::cdsDeliveryDSDELIVERYGetText);
  // The five discount fields share one handler, which receives the field itself and so can tell
  // them apart.
  for (const char* amount : {"VRDESCDEL", "VRDESCDESV", "VRDESCFIXO", "VRDESCCOND", "VRTOTDESC"})
    cdsDelivery.fieldByName(amount).onGetText = text(&TfrmManutDel::cdsDeliveryAmountGetText);
  cdsServPlano.fieldByName("IDSITSERSP").onGetText = text(&TfrmManutDel::cdsServPlanoIDSITSERSPGetText);
}

// Attaches the handlers as small lambdas that capture this. The sources and data sets carrying
// them are members of the screen, so the handlers do not outlive it.
void TfrmManutDel::wireEvents() {
  // Connection failures are to come back as results instead of exceptions. callServer then passes
  // each reply of netManuDelivery to CheckResultServ, which is where a failure has to be noticed.
  netManuDelivery.setThrowException(false);
  netAutoriza.setThrowException(false);
  // Host and port are filled in just before connecting, not here, so the values used are those in
  // force at the time of the connection.
  netManuDelivery.BeforeConnect = [this](rpc::TNetConnection& c) { netManuDeliveryBeforeConnect(c); };
  netAutoriza.BeforeConnect = [this](rpc::TNetConnection& c) { netAutorizaBeforeConnect(c); };
  // A transport from the host replaces the default of both connections; without one, nothing is
  // set and the default remains. It has to be in place before FormCreate connects.
  if (hostServices().transport) {
    netManuDelivery.setTransportFactory(hostServices().transport);
    netAutoriza.setTransportFactory(hostServices().transport);
  }

  // The header fields pair two events: a change handler that runs while the user types, and an
  // exit handler that runs once the field is left. cbbTrecho has the change handler alone, as its
  // value is picked from a list.
  medFilial.onChange = [this](forms::Control&) { medFilialChange(); };
  medFilial.onExit = [this](forms::Control&) { medFilialExit(); };
  btpFilial.beforePesq = [this](house::TBtnPesquisa&) { btpFilialBeforePesq(); };
  btpFilial.afterPesq = [this](house::TBtnPesquisa&) { btpFilialAfterPesq(); };
  depData.onChange = [this](forms::Control&) { depDataChange(); };
  depData.onExit = [this](forms::Control&) { depDataExit(); };
  medSgCia.onChange = [this](forms::Control&) { medSgCiaChange(); };
  medSgCia.onExit = [this](forms::Control&) { medSgCiaExit(); };
  btpCia.beforePesq = [this](house::TBtnPesquisa&) { btpCiaBeforePesq(); };
  btpCia.afterPesq = [this](house::TBtnPesquisa&) { btpCiaAfterPesq(); };
  medNrVoo.onChange = [this](forms::Control&) { medNrVooChange(); };
  medNrVoo.onExit = [this](forms::Control&) { medNrVooExit(); };
  btpVoo.beforePesq = [this](house::TBtnPesquisa&) { btpVooBeforePesq(); };
  btpVoo.afterPesq = [this](house::TBtnPesquisa&) { btpVooAfterPesq(); };
  cbbTrecho.onChange = [this](forms::Control&) { cbbTrechoChange(); };
  // Besides the events of its fields, the header panel reports entry and exit as a whole, so these
  // steps run when the focus crosses the border of the header.
  panDelivery.onEnter = [this](forms::Control&) { panDeliveryEnter(); };
  panDelivery.onExit = [this](forms::Control&) { panDeliveryExit(); };

  pgcPadrao.onChange = [this](forms::Control&) { pgcPadraoChange(); };
  pgcPadrao.onEnter = [this](forms::Control&) { pgcPadraoEnter(); };
  pgcDelivery.onChange = [this](forms::Control&) { pgcDeliveryChange(); };
  mnuObsDel.onClick = [this](forms::MenuItem&) { mnuObsDelClick(); };
  mnuServDel.onClick = [this](forms::MenuItem&) { mnuServDelClick(); };
  mnuServVoo.onClick = [this](forms::MenuItem&) { mnuServVooClick(); };

  // The screen's commands: their menu items run the buttons' steps.
  for (auto [item, button] :
       {std::pair{&mnuCancelDeliv, &sbtCancelDeliv}, std::pair{&mnuRecalcDel, &sbtRecalcDel},
        std::pair{&mnufechamento, &sbtFechamento}, std::pair{&mnuCanExpDelSAP, &sbtCanExpDelSAP}}) {
    // The plain copy is needed because a structured binding cannot be captured by a lambda before
    // C++20. It is captured by value, so each menu item keeps its own button after the loop has
    // ended.
    forms::SpeedButton* b = button;
    item->onClick = [b](forms::MenuItem&) { b->click(); };
  }

  wireClosing();

  cbbDescDel.onChange = [this](forms::Control&) { cbbDescDelChange(); };
  // Moving to another delivery and moving to another service line are separate events: each data
  // set reports its own scroll, and the two handlers do not replace each other.
  cdsDelivery.afterScroll = [this](ClientDataSet&) { cdsDeliveryAfterScroll(); };
  cdsServicoDel.afterScroll = [this](ClientDataSet&) { cdsServicoDelAfterScroll(); };
  cdsDelivery.afterEdit = [this](ClientDataSet&) { cdsDeliveryAfterEdit(); };
  cdsDelivery.afterCancel = [this](ClientDataSet&) { cdsDeliveryAfterCancel(); };
  // The column number is dropped, since the drawing step gets the column object itself.
  dbgDelivery.onDrawColumnCell = [this](forms::DBGrid& g, forms::Canvas& c, const forms::Rect& r, int,
                                        forms::Column& col,
                                        forms::DrawState s) { dbgDeliveryDrawColumnCell(g, c, r, col, s); };
  dbgPadrao.onDrawColumnCell = [this](forms::DBGrid& g, forms::Canvas& c, const forms::Rect& r, int,
                                      forms::Column& col,
                                      forms::DrawState s) { dbgPadraoDrawColumnCell(g, c, r, col, s); };
  dbgPadrao.onEnter = [this](forms::Control&) { dbgPadraoEnter(); };
  // The grid key steps of the base screen serve the delivery and service grids too.
  for (forms::DBGrid* g : {&dbgDelivery, &dbgServDelivery}) {
    // The cast is sound because this lambda is attached to DBGrid objects only, both named in the
    // loop. Do not reuse it for another kind of control.
    g->onKeyDown = [this](forms::Control& c, int& key, forms::ShiftState shift) {
      dbgPadraoKeyDown(static_cast<forms::DBGrid&>(c), key, shift);
    };
    g->onKeyPress = [this](forms::Control& c, char32_t& key) {
      dbgPadraoKeyPress(static_cast<forms::DBGrid&>(c), key);
    };
  }
  wireServiceEvents();
  wireEditingEvents();
  // A billing-period pass given outside any command (a post when the user moves on) lasts no
  // longer than the user action that gave it.
  afterUserAction = [this](forms::Form&) { save.userActionEnded(); };
  // Gives the screen a say before it closes; FormCloseQuery can keep it open by clearing canClose.
  onCloseQuery = [this](forms::Form&, bool& canClose) { FormCloseQuery(canClose); };
}

// Finds a data set by name without regard to letter case and returns a borrowed pointer, or null
// for an unknown name. The first match wins, and the screen's own data sets are searched before
// the lookup queries.
ClientDataSet* TfrmManutDel::dataSet(std::string_view name) {
  for (ClientDataSet* ds : {&cdsDelivery, &cdsServicoDel, &cdsPlanoVoo, &cdsServPlano, &cdsCompaninha,
                            &cdsVooTrecho, &cdsParamComis, &cdsParamComisAux, &cdsGOCanExpDelSAP,
                            &cdsPesqServico, &cdsCalcPreco, &cdsGerCodigo, &cdsTipoEmissaoDel, &cdsIdSitDel,
                            &cdsGrOperFecha, &cdsPesqObsDel, &cdsPesqObsDel2, cdsErroServ.get()}) {
    // The null test is for cdsErroServ, which exists from FormCreate until FormClose; before and
    // after that its entry in the list is null.
    if (ds && equalsIgnoreCase(ds->name(), name)) return ds;
  }
  for (db::Query* q : {&qryfilial, &qryAgrDeDe, &qryEquipCia, &qryPrefixoCia})
    if (equalsIgnoreCase(q->name(), name)) return &q->dataSet();
  return nullptr;
}

// The single way from here to the delivery server: the reply goes through CheckResultServ before a
// caller sees it. Callers that expect rows take the packet out of the returned value and load it
// into a data set.
Variant TfrmManutDel::callServer(const std::string& method, std::vector<Variant> args) {
  return house::CheckResultServ(dialogs(), netManuDelivery.call(method, args));
}

// Returns an empty text when the data set is closed or has no rows, so callers can ask at any
// time. The price is that "no delivery" and "blank field" look the same; a caller that must tell
// them apart has to test the data set itself.
std::string TfrmManutDel::deliveryValue(std::string_view field) const {
  if (!cdsDelivery.active() || cdsDelivery.isEmpty()) return {};
  return cdsDelivery.fieldByName(field).asString();
}

// Same rule as deliveryValue, for the current line of the service list.
std::string TfrmManutDel::servicoValue(std::string_view field) const {
  if (!cdsServicoDel.active() || cdsServicoDel.isEmpty()) return {};
  return cdsServicoDel.fieldByName(field).asString();
}

// Before loadParamComis has run, or for a branch without parameters, the answer is an empty text.
// Comparisons with a given option value then simply fail.
std::string TfrmManutDel::paramValue(std::string_view field) const {
  if (!cdsParamComis.active() || cdsParamComis.isEmpty()) return {};
  return cdsParamComis.fieldByName(field).asString();
}

// Skips a control that cannot take the focus, for instance a disabled one. The checks call this
// just before reporting an error, and a failing focus change there would keep the user from seeing
// the message.
void TfrmManutDel::focusOn(forms::Control& control) {
  if (control.canFocus()) control.setFocus();
}

// ---- lifecycle

void TfrmManutDel::FormCreate() {
  ModuleState& st = mutableModuleState();
  // Reuses the host's session when it can be shared. This must precede connect, which would
  // otherwise open the connection without it.
  if (const rpc::TNetConnection* session = hostServices().session; session && session->canShare())
    netManuDelivery.setSession(*session);
  netManuDelivery.connect();
  house::TfrmPadraoGrid::FormCreate();
  // Starts with the branch of the logged-in user. The first activation reads this text to check
  // the branch and to load its parameters.
  medFilial.setText(house::FiliProc());
  if (st.StLocalCriacao == "PROGRAMA") {
    if (!st.frmOrig)
      throw std::invalid_argument("TfrmManutDel.FormCreate: origin PROGRAMA without a calling screen");
    forms::Form& caller = *st.frmOrig;
    // The calling screen is read by component name: it must have a date edit depProxData and a
    // data set component cdsVooAtendidos standing on the wanted flight.
    auto& proxData = caller.get<forms::DateEdit>("depProxData");
    ClientDataSet& voos = caller.get<forms::DataSetComponent>("cdsVooAtendidos").dataSet();
    depData.setDate(proxData.date());
    medSgCia.setText(voos.fieldByName("SGCIA").asString());
    medNrVoo.setText(voos.fieldByName("NRVOO").asString());
    // Kept in a member because the first activation looks for this exact text in the leg list.
    // Both sides must therefore build the leg text in the same way.
    stTrechoOrig =
        contract::legText(voos.fieldByName("SGBASEORI").asString(), voos.fieldByName("SGBASEDES").asString());
    // A provisional entry: it shows the leg at once but carries no TTrecho, so it has no leg code
    // yet. FormActivate sets the selection again after loading the flight's legs.
    cbbTrecho.setItemIndex(cbbTrecho.addItem(stTrechoOrig));
  }
  // Tells FormActivate that its setup is still to be done. It is set as one of the last steps, so
  // a creation that fails earlier does not leave it on.
  st.boPrimeiraVez = true;
  cdsPesqServico.fieldByName("CDARVSERV").editMask = house::DBPict(0);
  cdsErroServ = std::make_unique<ClientDataSet>("cdsErroServ");
}

void TfrmManutDel::FormActivate() {
  // Activation comes from the window framework, not from a user action: run it through the
  // dispatcher so a refusal ends it as it would end any handler.
  forms::Dispatcher(dialogs()).run([this] {
    ModuleState& st = mutableModuleState();
    // Activation happens each time the window comes to the front. Without this test the pages, the
    // header and the loaded data would be reset whenever the user returned to the screen.
    if (!st.boPrimeiraVez) return;
    cdsServicoDel.fieldByName("CDARVSERV").editMask = house::DBPict(0);
    cdsServPlano.fieldByName("CDARVSERV").editMask = house::DBPict(0);
    const forms::ScreenSize screen = dialogs().screenSize();
    if (screen.width == 640 && screen.height == 480) setWindowState(forms::WindowState::Maximized);
    // When ModuFili answers true, the branch is locked to the one set in FormCreate, search button
    // included.
    const bool branchFree = !house::ModuFili();
    lblFilial.setEnabled(branchFree);
    medFilial.setEnabled(branchFree);
    btpFilial.setEnabled(branchFree);

    pgcPadrao.setActivePage(&tshDelivery);
    pgcDelivery.setActivePage(&tshObsDel);
    st.inIdTipNacDel = "1";
    // Cleared before the checks and server calls that can end this handler early, so a refusal is
    // reported once and not again at each later activation.
    st.boPrimeiraVez = false;
    // The lookup is opened for the proposed branch first, then Vd_Filial checks it. The parameters
    // loaded below are asked for by the same branch text.
    db::lookups::openFilial(qryfilial, Variant(medFilial.text()));
    Vd_Filial();
    medSgCia.setFocus();

    loadParamComis();
    if (st.StLocalCriacao == "PROGRAMA") {
      // Opened from another screen, the header already has its texts but not the codes behind
      // them. The next steps fetch these in order: airline, then flight and legs.
      cdsCompaninha.loadPacket(
          callServer("GetCompaninha", {medSgCia.text(), medFilial.text(), flightDate()}).packetRef());
      // Must be set before the next call, which sends this code to the server. If no airline is
      // found it becomes empty, so no code from an earlier use remains.
      st.arCiaVooTre[0] =
          cdsCompaninha.isEmpty() ? std::string{} : cdsCompaninha.fieldByName("CDCIA").asString();
      cdsVooTrecho.loadPacket(
          callServer("GetVooTrecho", {medFilial.text(), st.arCiaVooTre[0], flightDate(), medNrVoo.text()})
              .packetRef());
      // Runs the same step as a flight picked by hand, and the wanted leg is searched for after
      // it.
      btpVooAfterPesq();
      const int index = cbbTrecho.indexOf(stTrechoOrig);
      // An index of -1, when the leg is not in the list, leaves nothing selected. The leg code is
      // then not touched, and the same holds for an entry without a TTrecho.
      cbbTrecho.setItemIndex(index);
      if (auto* leg = index >= 0 ? cbbTrecho.itemObjectAs<TTrecho>(index) : nullptr)
        st.arCiaVooTre[2] = leg->stCdTrecho;
      // The list starts closed, so deliveryValue answers empty texts until the deliveries are
      // loaded.
      cdsDelivery.close();
      dbgDelivery.setFocus();
    }
    // Done for both origins, after the branch is settled; the rule that follows is applied once
    // this data is there.
    loadGOCanExpDelSAP();
    applyCanExpDelSAPRule();
  });
}

// Pending means either a record still open for editing or changes posted locally but not yet sent.
// Testing editing alone would miss a record that was posted and left unsent. Closed data sets are
// skipped.
bool TfrmManutDel::holdsPendingWork() const {
  for (const ClientDataSet* ds : {&cdsDelivery, &cdsPlanoVoo, &cdsServicoDel})
    if (ds->active() && (ds->editing() || ds->hasChanges())) return true;
  return false;
}

void TfrmManutDel::FormCloseQuery(bool& canClose) {
  // With nothing pending, canClose keeps the value it came with.
  if (!holdsPendingWork()) return;
  // The answer counts the buttons from the left: the first is Sim, the next one Não. Any other
  // answer, Cancelar included, takes the last branch and keeps the screen open, so changing the
  // order of the texts changes what they do.
  const int answer = house::MsgAlert(dialogs(), msgPadrao.Msg("Fechar_Pend"), house::AlertType::Confirmation,
                                     {msgPadrao.Msg("Sim"), msgPadrao.Msg("Não"), msgPadrao.Msg("Cancelar")});
  if (answer == house::kMsgAlertFirstButton) {
    // A refusal ends the close with its message, the work still on screen.
    sbtConfirmarClick();
    // Asked again after saving, because the confirm step may return with work still open; the
    // screen then stays.
    canClose = !holdsPendingWork();
  } else if (answer == house::kMsgAlertFirstButton + 1) {
    // Goes from the service lines over the leg to the delivery. For each, the open edit is
    // cancelled first and the posted changes are dropped after it. Cancelling the leg also clears
    // the check marks of equipment and registration through cdsPlanoVooAfterCancel.
    for (ClientDataSet* ds : {&cdsServicoDel, &cdsPlanoVoo, &cdsDelivery}) {
      if (ds->active() && ds->editing()) ds->cancel();
      if (ds->active() && ds->hasChanges()) ds->cancelUpdates();
    }
    // Leaving the data clean is not enough while a cancellation or closing is in progress; that
    // mode has to be ended too.
    if (cancellationMode() || closingMode()) endEditModes();
  } else {
    canClose = false;
  }
}

// Ends the work of this instance without destroying it. The flag goes down before the holder is
// told, so from then on currentScreen returns null and the next entry call builds a new screen.
// screenClosed comes last because it takes the screen out of its slot, while the object itself
// must live until this method has returned.
void TfrmManutDel::FormClose(forms::CloseAction& action) {
  netManuDelivery.disconnect();
  house::TfrmPadraoGrid::FormClose(action);
  mutableModuleState().boStCriado = false;
  cdsErroServ.reset();
  screenClosed(*this);
}

// Runs for each new connection and reads the address from the login data. The port is narrowed to
// 16 bits, so it has to lie between 0 and 65535.
void TfrmManutDel::netManuDeliveryBeforeConnect(rpc::TNetConnection& connection) {
  connection.setHost(house::WebURL());
  connection.setPort(static_cast<std::uint16_t>(house::WebPort()));
}

// The authorization connection uses the same host and port as the delivery connection but is set
// up separately, so a change to one does not reach the other.
void TfrmManutDel::netAutorizaBeforeConnect(rpc::TNetConnection& connection) {
  connection.setHost(house::WebURL());
  connection.setPort(static_cast<std::uint16_t>(house::WebPort()));
}

// Loads the parameters of the branch now in the header. They are not tied to the field: after a
// change of branch this must run again, or paramValue goes on answering for the earlier one.
void TfrmManutDel::loadParamComis() {
  cdsParamComis.loadPacket(callServer("getParamComis", {medFilial.text()}).packetRef());
}

}  // namespace dlv::module
