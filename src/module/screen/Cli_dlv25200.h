// TfrmManutDel: the delivery maintenance screen ("DLV25200"), the module's main screen, on the
// house base screen with a data grid.
//
// Views: the pair (main tab of pgcPadrao, inner tab of pgcDelivery): the leg's deliveries
// (tshDelivery/tshObsDel, current data set cdsDelivery), the details of one delivery
// (tshDelivery/tshServDel, cdsServicoDel) and the flight's services (tshPadrao, cdsServPlano).
// The flight header panDelivery names the leg; leaving it loads the leg's deliveries.
//
// The handlers of each concern live in their own file: lifecycle (Cli_dlv25200.cpp), views and
// command enabling (views.cpp), flight header (flight_header.cpp), flight services
// (flight_services.cpp), delivery display (delivery_display.cpp). Every server call goes through
// netManuDelivery with ThrowException off, so each answer passes the house result check.
//
// Single-threaded: the host's user-interface thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/client_data_set.h"
#include "core/data_source.h"
#include "db/query.h"
#include "forms/buttons.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/db_controls.h"
#include "forms/edits.h"
#include "forms/grid.h"
#include "forms/menus.h"
#include "forms/page_control.h"
#include "house/controls.h"
#include "house/padrao_grid.h"
#include "house/pesquisa.h"
#include "house/progress.h"
#include "module/delivery/save_sequence.h"
#include "module/delivery/typed_values.h"
#include "rpc/net_connection.h"

namespace dlv::module {

class TfrmManutDel : public house::TfrmPadraoGrid {
 public:
  explicit TfrmManutDel(forms::Dialogs& dialogs);
  ~TfrmManutDel() override;

  // A data set of the screen by name ("cdsDelivery", "qryfilial", ...), letter case ignored;
  // null when the screen has none of that name.
  ClientDataSet* dataSet(std::string_view name);

  // ---- toolbar additions (panMenu)
  forms::SpeedButton& sbtFechamento;
  forms::SpeedButton& sbtCancelDeliv;
  forms::SpeedButton& sbtRecalcDel;
  forms::SpeedButton& sbtCanExpDelSAP;
  forms::Image& imgFechamento;
  forms::Image& imgCancFecham;

  // ---- flight header
  forms::Panel& panDelivery;
  forms::Label& lblFilial;
  forms::MaskEdit& medFilial;
  house::TBtnPesquisa& btpFilial;
  forms::Edit& edtFilial;
  forms::Label& lblDataRef;
  house::TDateEditPlus& depData;
  forms::Label& lblCia;
  forms::Edit& medSgCia;
  house::TBtnPesquisa& btpCia;
  forms::Edit& medNrVoo;
  house::TBtnPesquisa& btpVoo;
  forms::ComboBox& cbbTrecho;

  // ---- pages
  forms::TabSheet& tshDelivery;
  forms::PageControl& pgcDelivery;
  forms::TabSheet& tshObsDel;
  forms::DBGrid& dbgDelivery;
  forms::Panel& panObsDelivery;
  forms::Panel& panBotoes;
  forms::SpeedButton& sbtImp;
  forms::PopupMenu& pmnImporta;  // the import choices of sbtImp
  forms::MenuItem& mnuImpArquivo;
  forms::MenuItem& mnuImpReceita;
  forms::SpeedButton& sbtSalva;
  house::TFormatPanel& fpnObsDelivery;
  forms::Panel& Panel6;
  forms::SpeedButton& sbtLimpar;
  forms::Panel& panCancelDeliv;
  forms::DBRichEdit& dbrObsDelivery;

  forms::TabSheet& tshServDel;
  forms::Label& lblDtMovimento;
  house::TDBDateEditPlus& depDtEmisDel;
  forms::Label& lblEquip;
  forms::DBEdit& dbeSgEquip;
  house::TBtnPesquisa& btpEquip;
  forms::Label& lblPrefixo;
  forms::DBEdit& dbeSgPrefixo;
  house::TBtnPesquisa& btpPrefixo;
  forms::ComboBox& cbbDescDel;
  forms::DBEdit& dbeDescDel;
  forms::DBEdit& dbeVrPeTaxa;
  forms::Label& lblTaxaAero;
  forms::DBEdit& dbeTaxaAero;
  forms::Label& lblTotalGeral;
  forms::DBEdit& DBEdit8;
  forms::DBGrid& dbgServDelivery;

  // ---- navigator strip
  forms::Panel& panNavigator;
  forms::DBText& dbtNome;
  forms::DBNavigator& dbnPadrao;

  // ---- menu additions
  forms::MenuItem& mnuDelivery;
  forms::MenuItem& mnuObsDel;
  forms::MenuItem& mnuServDel;
  forms::MenuItem& mnuServVoo;
  forms::MenuItem& mnuCancelDeliv;
  forms::MenuItem& mnuRecalcDel;
  forms::MenuItem& mnufechamento;
  forms::MenuItem& mnuCanExpDelSAP;

  // ---- server connections
  rpc::TNetConnection netManuDelivery{"Dlv25200.rdmManuDelivery"};
  rpc::TNetConnection netAutoriza{"Gam.rdmAutoriza"};

  // ---- data sets and their sources
  ClientDataSet cdsDelivery{"cdsDelivery"};
  ClientDataSet cdsServicoDel{"cdsServicoDel"};
  ClientDataSet cdsPlanoVoo{"cdsPlanoVoo"};
  ClientDataSet cdsServPlano{"cdsServPlano"};
  ClientDataSet cdsCompaninha{"cdsCompaninha"};
  ClientDataSet cdsVooTrecho{"cdsVooTrecho"};
  ClientDataSet cdsParamComis{"cdsParamComis"};
  ClientDataSet cdsParamComisAux{"cdsParamComisAux"};
  ClientDataSet cdsGOCanExpDelSAP{"cdsGOCanExpDelSAP"};
  ClientDataSet cdsPesqServico{"cdsPesqServico"};
  ClientDataSet cdsCalcPreco{"cdsCalcPreco"};
  ClientDataSet cdsGerCodigo{"cdsGerCodigo"};
  ClientDataSet cdsTipoEmissaoDel{"cdsTipoEmissaoDel"};
  ClientDataSet cdsIdSitDel{"cdsIdSitDel"};
  ClientDataSet cdsGrOperFecha{"cdsGrOperFecha"};
  ClientDataSet cdsPesqObsDel{"cdsPesqObsDel"};
  ClientDataSet cdsPesqObsDel2{"cdsPesqObsDel2"};
  // Lookups on the host database.
  db::Query qryfilial;
  db::Query qryAgrDeDe;
  db::Query qryEquipCia;
  db::Query qryPrefixoCia;
  // The server error list: exists from creation to close.
  std::unique_ptr<ClientDataSet> cdsErroServ;

  DataSource dtsDelivery{"dtsDelivery"};
  DataSource dtsServicoDel{"dtsServicoDel"};
  DataSource dtsPlanoVoo{"dtsPlanoVoo"};
  DataSource dtsServPlano{"dtsServPlano"};
  DataSource dtsCompaninha{"dtsCompaninha"};
  DataSource dtsVooTrecho{"dtsVooTrecho"};
  DataSource dtsGOCanExpDelSAP{"dtsGOCanExpDelSAP"};
  DataSource dtsPesqServico{"dtsPesqServico"};
  DataSource dtsFilial{"dtsFilial"};
  DataSource dtsAgrDeDe{"dtsAgrDeDe"};
  DataSource dtsEquipCia{"dtsEquipCia"};
  DataSource dtsPrefixoCia{"dtsPrefixoCia"};
  DataSource dtsPesqObsDel{"dtsPesqObsDel"};

  // The leg text handed over by the calling screen ("GRU - GIG").
  std::string stTrechoOrig;

  // ---- checks before any change (delivery/delivery_checks.cpp)
  // Refuses with its message (Alter_Del, Del_Fat, Del_Fechado) when the current delivery may not
  // be changed; returns normally otherwise.
  void AlteraDelivery();
  // True when the header's flight-plan date may be worked on: no block date, a date after it,
  // or an operator of the branch's group confirmed. Reloads cdsParamComisAux first. A refusal
  // abandons the pending edit of `dataSet` (may be null); a block without a group shows
  // "Periodo_bloq" and aborts. A confirmation leaves its token with the save under way (save).
  bool Vd_PeriodoFaturamento(ClientDataSet* dataSet);
  // Asks an operator of `group` to confirm (the operator confirmation dialog); true when one did,
  // with the server's confirmation token kept by the save under way.
  bool confirmOperatorGroup(const std::string& group);
  // Runs `step` with netAutoriza connected on the delivery connection's session, disconnected
  // again however the step ends.
  void onAutoriza(const std::function<void()>& step);
  // Gam.rdmAutoriza.ConfirmaOperador for the header's branch: the token, "" when refused.
  std::string confirmOperator(const std::string& code, const std::string& password);
  // Gam.rdmAutoriza.EncerraConfirmacao: the save the token served is over. A failure is only
  // noted: the token then lives out its two minutes, bound to its one leg.
  void endConfirmation(const std::string& token);

  // The save under way: its billing-period pass and token, the order of its writes and what a
  // refusal of each leaves (delivery/save_sequence.h).
  SaveSequence save{*this};

  // ---- delivery editing and saving (delivery/delivery_saving.cpp)
  // The screen never creates a delivery.
  void cdsDeliveryBeforeInsert();
  // Movement date given; the billing-period check once per save sequence.
  void cdsDeliveryBeforePost();
  // The save sequence (SaveSequence::afterDeliveryPost).
  void cdsDeliveryAfterPost();
  void dtsDeliveryStateChange();
  // The leg's supply date and time once it follows the delivery's movement day (the leg's own
  // time of day kept); none when it already lies on that day or there is no leg or date.
  std::optional<DateTime> legSupplyFollowingMovement() const;
  // The screen's Confirm and Cancel (they replace the base screen's): the cancellation mode's
  // confirm, or the posts of the delivery and the leg before the base confirm, all one save;
  // Cancel abandons every pending edit of the page (delivery, leg, line) after one question.
  void sbtConfirmarClick() override;
  void sbtCancelarClick() override;
  // The mode flags (tags of their command buttons): cancellation (sbtCancelDeliv) and closing
  // (sbtFechamento).
  bool cancellationMode() const { return sbtCancelDeliv.tag == 1; }
  bool closingMode() const { return sbtFechamento.tag == 1; }
  // Both modes off, the observation header back to "Observ_Deli", the closing command dressed.
  void endEditModes();

  // ---- the observation (delivery/observation.cpp)
  void sbtImpClick();
  void mnuImpArquivoClick();
  void mnuImpReceitaClick();
  void sbtSalvaClick();
  void sbtLimparClick();
  void dbrObsDeliveryKeyPress(char32_t& key);
  void dbrObsDeliveryKeyDown(int& key);
  // True when the editor holds nothing but blanks and line breaks.
  bool EmptyObs() const;

  // ---- cancellation of a delivery or of a service line (delivery/cancellation.cpp)
  void sbtCancelDelivClick();
  // The red reason header, the coloured editor and the delivery list held while the reason is typed.
  void dressCancellationMode();

  // ---- the flight-plan leg: equipment and registration (flightplan/flight_plan.cpp)
  void btpEquipBeforePesq();
  void btpEquipAfterPesq();
  void btpPrefixoBeforePesq();
  void btpPrefixoAfterPesq();
  void dbeSgEquipChange();
  void dbeSgEquipExit();
  void dbeSgPrefixoExit();
  void cdsPlanoVooSGEQUIPChange();
  void cdsPlanoVooSGPREFIXOChange();
  void cdsPlanoVooBeforePost();
  void cdsPlanoVooAfterPost();
  void cdsPlanoVooAfterCancel();
  void dtsPlanoVooStateChange();

  // ---- lifecycle (Cli_dlv25200.cpp)
  void FormCreate() override;
  void FormActivate() override;
  void FormClose(forms::CloseAction& action) override;
  // Closing with work not yet stored asks first: store it (the Confirm), discard it, or go back.
  void FormCloseQuery(bool& canClose);
  // A data set of the screen holds a change not yet stored: an edit, or a line whose store failed.
  bool holdsPendingWork() const;
  void netManuDeliveryBeforeConnect(rpc::TNetConnection& connection);
  void netAutorizaBeforeConnect(rpc::TNetConnection& connection);
  // getParamComis for the branch in medFilial, into cdsParamComis.
  void loadParamComis();
  // Server call through netManuDelivery, passed through the house result check.
  Variant callServer(const std::string& method, std::vector<Variant> args);

  // ---- views and command enabling (views.cpp)
  void pgcPadraoChange();
  void pgcPadraoEnter();
  void pgcDeliveryChange();
  void dtsPadraoStateChange() override;
  void mnuObsDelClick();
  void mnuServDelClick();
  void mnuServVooClick();
  void sbtVerificarClick() override;
  void loadGOCanExpDelSAP();
  void applyCanExpDelSAPRule();
  void setMenuChecks();
  // GetServicoDel for the current delivery: lines into cdsServicoDel, leg into cdsPlanoVoo.
  void loadServicoDel();
  // The line commands follow the current service line.
  void cdsServicoDelAfterScroll();
  bool deliveryViewShown() const;
  // The page shown is being edited: the current data set, or the delivery (and on the details
  // page its leg) behind it. The commands that need a page at rest go by this.
  bool editingPage() const;
  // The lines follow the delivery or the leg into edit, so that the details page is confirmed or
  // abandoned together; not an empty list, nor an invoiced line.
  void editLinesWithPage();
  // Confirm, Cancel, refresh and print, the flight header and the other pages' tabs follow
  // editingPage().
  void applyPageEditRule();
  bool detailsViewShown() const;
  bool flightServicesShown() const;

  // ---- flight header (flight_header.cpp)
  void Vd_Filial();
  void medFilialChange();
  void medFilialExit();
  void btpFilialBeforePesq();
  void btpFilialAfterPesq();
  void depDataChange();
  void depDataExit();
  void medSgCiaChange();
  void medSgCiaExit();
  void btpCiaBeforePesq();
  void btpCiaAfterPesq();
  void medNrVooChange();
  void medNrVooExit();
  void btpVooBeforePesq();
  void btpVooAfterPesq();
  void cbbTrechoChange();
  void panDeliveryEnter();
  void panDeliveryExit();
  // GetDelivery for the flight key, into cdsDelivery.
  void loadDelivery();
  // The flight-plan date of the header (null when empty).
  Variant flightDate() const;

  // ---- flight services (flight_services.cpp)
  void loadServPlano();
  void cdsServPlanoIDSITSERSPGetText(Field& field, std::string& text);
  void dbgPadraoDrawColumnCell(forms::DBGrid& grid, forms::Canvas& canvas, const forms::Rect& rect,
                               forms::Column& column, forms::DrawState state);
  void dbgPadraoEnter();

  // ---- delivery display (delivery_display.cpp)
  void cdsDeliveryAfterScroll();
  void cdsDeliveryIDSITDELGetText(Field& field, std::string& text);
  void cdsDeliveryIDTIPNACDELGetText(Field& field, std::string& text);
  void cdsDeliveryDSDELIVERYGetText(Field& field, std::string& text);
  void cdsDeliveryAmountGetText(Field& field, std::string& text);
  void cbbDescDelChange();
  void dbgDeliveryDrawColumnCell(forms::DBGrid& grid, forms::Canvas& canvas, const forms::Rect& rect,
                                 forms::Column& column, forms::DrawState state);
  void cdsDeliveryAfterEdit();
  void cdsDeliveryAfterCancel();
  void ConfigFechaDel();
  // The cancel command's rule for the delivery view: not editing, IDSITDEL "1", IDDELIEXPSAP "N".
  void setCancelDelivFromDelivery();

  // ---- closing, reopening and the SAP-export cancellation (closing/)
  // Wires the click steps of the closing and export commands (their menu items click them).
  void wireClosing();
  void sbtCanExpDelSAPClick();
  // The closing toggle (sbtFechamento, mnufechamento): closes an open delivery, reopens a closed
  // one, does nothing more for the other situations; the command is dressed again at the end.
  void sbtFechamentoClick();
  void closeDelivery(std::optional<house::ShowAvi>& avi);
  void reopenDelivery(std::optional<house::ShowAvi>& avi);
  // Fechamento for a saved closing ("2") or reopening ("3"); its failure is read as a server
  // error text of the closing kind.
  void reportClosing(const char* action, const std::string& number, std::optional<house::ShowAvi>& avi);
  // A closing or reopening of the current delivery whose report failed is offered again (one
  // question); true when the user chose to send it, which then ends the command.
  bool retryClosingReport();
  // The deliveries (NRDELIVERY) whose last closing ("2") or reopening ("3") the integration has
  // not heard of, with that action.
  std::map<std::string, std::string> unreportedClosings;
  // The print button opens the re-emission dialog (dialogs/Cli_dlv25201).
  void sbtImprimirClick() override;

  // ---- service lines (services/): grid and keys (service_grid.cpp), entry checks and pricing
  // (service_entry.cpp), line filling (line_filling.cpp), storing and deletion (service_saving.cpp),
  // recalculation (recalculation.cpp)
  void wireServiceEvents();
  void dbgServDeliveryDrawColumnCell(forms::DBGrid& grid, forms::Canvas& canvas, const forms::Rect& rect,
                                     forms::Column& column, forms::DrawState state);
  void cdsServicoDelIDSITSERSPGetText(Field& field, std::string& text);
  void dbgServDeliveryColExit();
  void dbgServDeliveryEditButtonClick();
  void dbgPadraoKeyPress(forms::DBGrid& grid, char32_t& key) override;
  void dbgPadraoKeyDown(forms::DBGrid& grid, int& key, forms::ShiftState shift) override;
  void cdsServicoDelCDARVSERVChange();
  void dtsServicoDelStateChange();
  void cdsServicoDelAfterInsert();
  void cdsServicoDelAfterCancel();
  // The closing and recalculation commands after a move or a state change.
  void applyClosingAndRecalcRules();
  // Cell buttons and editability of the code and grouping columns, by the lines' state.
  void applyServiceColumnRules();
  // Selects the grid column of `field` and puts the focus on the grid.
  void focusServiceColumn(std::string_view field);

  void cdsServicoDelBeforeInsert();
  void cdsServicoDelBeforeEdit();
  void cdsServicoDelBeforePost();
  void cdsServicoDelQTATUAPRODSPChange();
  void Vd_servico();
  // CalculaPreco for the line being posted: its three unit prices into the line.
  void calculaPreco();
  // The CDAGRDECO of the line current when the insertion began.
  std::string stAgrDeCo;
  // The class grouping (CDAGRDEDE, SGAGRDEDE) the user picked with the look-up for the line being
  // inserted; empty when none was picked since the insertion began.
  TypedValues pickedAgrDeDe;

  void IncluiSerClaCic();

  // Stores the lines' change log on the server after a post (`deleted` false) or a delete.
  void cdsServicoDelAfterPost(bool deleted);
  void cdsServicoDelBeforeDelete();
  // Shows the first report of the server error list (Erro_Mens through the server error text of
  // `recalculation` or of saving; ERRO_ATU as it stands); nothing when it reports nothing.
  void reportServerErrorList(bool recalculation);
  // Replaces the server error list with `packet`; a packet without fields leaves it empty.
  void loadServerErrorList(const DataPacket& packet);

  void sbtRecalcDelClick();
  void RecalcDeliv();

  // Field values of the current rows ("" when the data set is closed or empty).
  std::string deliveryValue(std::string_view field) const;
  std::string servicoValue(std::string_view field) const;
  std::string paramValue(std::string_view field) const;
  // Puts the focus on a control that can take it (a disabled one is left alone).
  void focusOn(forms::Control& control);

 private:
  void buildControls();
  void declareFields();
  void wireEvents();
  // The handlers of the editing block above.
  void wireEditingEvents();
};

}  // namespace dlv::module
