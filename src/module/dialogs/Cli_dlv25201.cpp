// Cli_dlv25201: the delivery re-emission dialog, its creator and its one instance.
#include "module/dialogs/Cli_dlv25201.h"

#include <memory>
#include <stdexcept>

#include "core/display_format.h"
#include "core/house_routines.h"
#include "core/text_util.h"
#include "forms/dispatcher.h"
#include "house/controls.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/padrao_grid.h"
#include "house/progress.h"
#include "module/catalogue/catalogues.h"
#include "module/contracts/host_services.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "module/screen/data_set_looks.h"

namespace dlv::module {
namespace {

// boStCriado, not the pointer, tells whether the dialog counts as open: after a close the object
// is still held here until it is replaced or released.
struct Unit {
  std::unique_ptr<TfrmRelEmitDel> frmRelEmitDel;
  bool boStCriado = false;
};

// The static local is built on the first call, so it does not depend on the initialisation order
// of other globals.
Unit& unit() {
  static Unit u;
  return u;
}

// A text as a quoted literal of the data set's filter language, whatever characters it holds.
std::string filterLiteral(std::string_view text) {
  // A quote inside the text is doubled so that it does not end the literal: D'1 becomes 'D''1'.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// The rows of one branch. The server answers the flight's deliveries at every branch that serves
// it, and a delivery number is a branch's own: the list, and the parameters taken from its rows,
// keep to the branch the main screen shows.
DataPacket ofBranch(const DataPacket& rows, const std::string& branch) {
  // The field count stands for "column not found", as no valid index can equal it.
  std::size_t at = rows.fields.size();
  for (std::size_t i = 0; i < rows.fields.size(); ++i)
    if (equalsIgnoreCase(rows.fields[i].name, "CDFILIAL")) at = i;
  // Without a branch column there is nothing to select by, so the rows are returned unfiltered.
  if (at == rows.fields.size()) return rows;
  DataPacket out;
  out.fields = rows.fields;
  // Blanks around the code are ignored on both sides, so "01 " matches "01". A row too short to
  // hold the branch column is left out.
  for (const PacketRow& row : rows.rows)
    if (at < row.values.size() && trimBlanks(row.values[at].toText()) == trimBlanks(branch))
      out.rows.push_back(row);
  return out;
}

// The report database the host lends: its own, or the host database for the lookups.
house::ReportDatabase hostReportDatabase() {
  // The host's own lender wins over the connection. With neither, the result is an empty function,
  // which a caller has to test before calling it.
  const HostServices& services = hostServices();
  if (services.withReportDatabase) return services.withReportDatabase;
  if (db::Connection* host = services.hostDatabase)
    return [host](const std::function<void(db::Connection&)>& work) { work(*host); };
  return {};
}

}  // namespace

// Binds each control to a member as it is created inside grbDadosRel, then sets captions,
// catalogue, report code and data set shapes. No server call is made here; the data comes with
// FormActivate. The main screen is held by reference and read later, so it must outlive the
// dialog.
TfrmRelEmitDel::TfrmRelEmitDel(forms::Dialogs& dialogs, TfrmManutDel& mainScreen)
    : house::TfrmDadosGerRel(dialogs),
      lblDataRef(add<forms::Label>("lblDataRef", &grbDadosRel)),
      edtDtDelivery(add<forms::Edit>("edtDtDelivery", &grbDadosRel)),
      Label1(add<forms::Label>("Label1", &grbDadosRel)),
      edtSgCia(add<forms::Edit>("edtSgCia", &grbDadosRel)),
      edtNmCia(add<forms::Edit>("edtNmCia", &grbDadosRel)),
      Label2(add<forms::Label>("Label2", &grbDadosRel)),
      edtNrVoo(add<forms::Edit>("edtNrVoo", &grbDadosRel)),
      edtSgTrecho(add<forms::Edit>("edtSgTrecho", &grbDadosRel)),
      Label4(add<forms::Label>("Label4", &grbDadosRel)),
      edtCdFilial(add<forms::Edit>("edtCdFilial", &grbDadosRel)),
      edtNmFilial(add<forms::Edit>("edtNmFilial", &grbDadosRel)),
      Label3(add<forms::Label>("Label3", &grbDadosRel)),
      cbbDelivery(add<forms::ComboBox>("cbbDelivery", &grbDadosRel)),
      main_(mainScreen) {
  setName("frmRelEmitDel");
  setCaption("Re-emissão do Delivery");
  lblCodTela.setCaption("DLV25201");
  setReportCode("Dlv022");
  helpFile = "DlvHelp.hlp";
  helpContext = 10101700;
  msgPadrao.setCatalogue(reportCatalogue());
  reportDatabase = hostReportDatabase();

  lblDataRef.setCaption("Data");
  Label1.setCaption("Companhia");
  Label2.setCaption("Vôo/Trecho");
  Label4.setCaption("Filial");
  Label3.setCaption("Delivery");
  // These fields only show the flight chosen on the main screen, so they are disabled and greyed;
  // the delivery combo is the one input set up here.
  for (forms::Edit* e :
       {&edtDtDelivery, &edtSgCia, &edtNmCia, &edtNrVoo, &edtSgTrecho, &edtCdFilial, &edtNmFilial}) {
    e->setEnabled(false);
    e->setColor(forms::clBtnFace);
  }
  cbbDelivery.setStyle(forms::ComboStyle::DropDownList);
  cbbDelivery.setColor(house::kRequiredFieldColor);
  cbbDelivery.setTabOrder(0);

  // The answer of GetDeliveryRel, and the branch's numbering option.
  declareFromShape(cdsDelivery, "cdsDeliveryRel", true);
  cdsDelivery.fieldByName("CDFILIAL").editMask = ">aaaa;0; ";
  cdsDelivery.fieldByName("NUMERO").readOnly = true;
  declareFromShape(cdsSeqNum, true);
  dtsDelivery.setDataSet(&cdsDelivery);

  // The hook captures `this`, so it may run only while the dialog exists. It supplies the report's
  // parameters from the chosen row.
  rpddPadrao.onBeforeGetQueryParams = [this](house::ReportParams& params) {
    rpddPadraoBeforeGetQueryParams(params);
  };
}

// Runs in this class's destructor because the members declared here still exist at this point; by
// the time the base destructor runs they are gone.
TfrmRelEmitDel::~TfrmRelEmitDel() { releaseOwned(); }

void TfrmRelEmitDel::FormActivate() {
  // Activation comes from the window framework: a refusal ends it as it would end a handler, and
  // the dialog stays up with what it could load.
  forms::Dispatcher(dialogs()).run([this] {
    house::TfrmDadosGerRel::FormActivate();
    // A loaded list marks the dialog as already filled, so a later activation keeps the rows and
    // the user's choice instead of asking the server again.
    if (cdsDelivery.active()) return;
    const Variant date = main_.flightDate();
    edtDtDelivery.setText(
        date.isNull() ? std::string() : formatDateTime(formatSettings().shortDateFormat, date.toDateTime()));
    edtSgCia.setText(main_.medSgCia.text());
    const bool airline = main_.cdsCompaninha.active() && !main_.cdsCompaninha.isEmpty();
    edtNmCia.setText(airline ? main_.cdsCompaninha.fieldByName("NMCIA").asString() : std::string());
    edtNrVoo.setText(main_.medNrVoo.text());
    edtSgTrecho.setText(main_.cbbTrecho.text());
    edtCdFilial.setText(main_.medFilial.text());
    edtNmFilial.setText(main_.edtFilial.text());
    const int leg = main_.cbbTrecho.itemIndex();
    // With no leg selected the index is negative, the pointer stays null and the leg code is sent
    // empty.
    const TTrecho* trecho = leg >= 0 ? main_.cbbTrecho.itemObjectAs<TTrecho>(leg) : nullptr;
    const std::string legCode = trecho ? trecho->stCdTrecho : std::string();

    // The flight number below comes from the flight-plan leg this loads.
    main_.loadServicoDel();
    cdsDelivery.close();
    {
      house::ShowAvi avi(main_, house::kAviScreen, main_.msgPadrao.Msg("Veri_Delivey"));
      // Taken from the loaded flight-plan row rather than from the edit box, and empty when no leg
      // was loaded.
      const std::string flight = main_.cdsPlanoVoo.active() && !main_.cdsPlanoVoo.isEmpty()
                                     ? main_.cdsPlanoVoo.fieldByName("NRVOO").asString()
                                     : std::string();
      const Variant answer = main_.callServer(
          "GetDeliveryRel",
          {date, airline ? main_.cdsCompaninha.fieldByName("CDCIA").asString() : std::string(), flight,
           legCode});
      // Filtering by branch comes before the combo is filled, so the listed items and the rows
      // behind them stay the same set.
      cdsDelivery.loadPacket(ofBranch(answer.packetRef(), main_.medFilial.text()));
    }
    {
      house::ShowAvi avi(dialogs(), house::kAviMainWindow);
      cdsSeqNum.loadPacket(main_.callServer("GetSeqNum", {main_.medFilial.text()}).packetRef());
    }
    const std::string option =
        cdsSeqNum.isEmpty() ? std::string() : cdsSeqNum.fieldByName("IDUTSEQNUMRE").asString();
    // Only "N" lists NRDELIVERY; another value, or no option row, lists NUMERO.
    const bool numbers = option == "N";
    const char* listed = numbers ? "NRDELIVERY" : "NUMERO";
    cbbDelivery.clearItems();
    // Items are added in row order with none skipped, so item index 0 is record 1.
    // rpddPadraoBeforeGetQueryParams depends on this when it turns the chosen index into a record
    // number.
    for (cdsDelivery.first(); !cdsDelivery.eof(); cdsDelivery.next())
      cbbDelivery.addItem(cdsDelivery.fieldByName(listed).asString());
    cdsDelivery.first();
    // Starts on the delivery the main screen shows, looked up by the same field the list was
    // filled from.
    cbbDelivery.setItemIndex(cbbDelivery.indexOf(main_.deliveryValue(listed)));
  });
}

// Only the flag is cleared. Destroying the form here would delete the object whose method is
// running, and CriaRelEmitDel still uses it after showModal returns.
void TfrmRelEmitDel::FormClose(forms::CloseAction& action) {
  house::TfrmDadosGerRel::FormClose(action);
  unit().boStCriado = false;
}

// Runs ahead of the inherited preview, print and save-as handlers, since the report parameters are
// built from the combo's choice. Focus goes to the combo before the message, and only if it can
// take it.
void TfrmRelEmitDel::requireDelivery() {
  if (!EmptyString(cbbDelivery.text())) return;
  if (cbbDelivery.canFocus()) cbbDelivery.setFocus();
  house::MensErro(dialogs(), msgPadrao.Msg("Deli_Deve"), true);
}

void TfrmRelEmitDel::sbtPreviewClick() {
  requireDelivery();
  house::TfrmDadosGerRel::sbtPreviewClick();
}

void TfrmRelEmitDel::sbtPrintClick() {
  requireDelivery();
  house::TfrmDadosGerRel::sbtPrintClick();
}

void TfrmRelEmitDel::sbtSalvarComoClick() {
  requireDelivery();
  house::TfrmDadosGerRel::sbtSalvarComoClick();
}

// Turns the combo's text into the NRDELIVERY the report is asked for. Under option "S" the text is
// taken as a NUMERO and looked up through a temporary filter; otherwise it is returned unchanged.
// No match gives an empty string.
std::string TfrmRelEmitDel::chosenDeliveryNumber() {
  const std::string chosen = cbbDelivery.text();
  if (cdsSeqNum.isEmpty() || cdsSeqNum.fieldByName("IDUTSEQNUMRE").asString() != "S") return chosen;
  // The document number is quoted for the filter, so any character it holds stays part of it.
  cdsDelivery.setFiltered(false);
  cdsDelivery.setFilter("NUMERO = " + filterLiteral(chosen));
  cdsDelivery.setFiltered(true);
  // Read while the filter is still on, when the current row is a matching one.
  const std::string number =
      cdsDelivery.isEmpty() ? std::string() : cdsDelivery.fieldByName("NRDELIVERY").asString();
  // The filter must come off before returning: the record count and record numbers used for the
  // next report have to refer to the whole list again.
  cdsDelivery.setFiltered(false);
  return number;
}

void TfrmRelEmitDel::rpddPadraoBeforeGetQueryParams(house::ReportParams& params) {
  // The list holds one item per row, in row order: the chosen item's row gives the parameters
  // (a leg planned twice in a day lists the same flight at two times).
  int chosen = cbbDelivery.itemIndex();
  // The index is trusted only if its item still reads as the combo's text; otherwise the item is
  // searched for by that text.
  if (chosen < 0 || cbbDelivery.itemText(chosen) != cbbDelivery.text())
    chosen = cbbDelivery.indexOf(cbbDelivery.text());
  // Item indexes start at 0 and record numbers at 1, so item 2 selects record 3. An index outside
  // the rows leaves the current record as it is.
  if (chosen >= 0 && chosen < cdsDelivery.recordCount()) cdsDelivery.setRecNo(chosen + 1);
  // Reads the record selected above at the moment of the call, and gives a null value when the
  // list is empty.
  auto row = [this](const char* field) {
    return cdsDelivery.isEmpty() ? Variant() : cdsDelivery.fieldByName(field).value();
  };
  auto text = [&](const char* field) { return Variant(row(field).toText()); };
  // Each value is set only if the report has that parameter, so one handler serves reports with
  // different parameter lists.
  if (house::ExistParam(params, "CDFILIAL")) params.set("CDFILIAL", text("CDFILIAL"));
  if (house::ExistParam(params, "CDCIA")) params.set("CDCIA", text("CDCIA"));
  if (house::ExistParam(params, "NRVOO")) params.set("NRVOO", text("NRVOO"));
  if (house::ExistParam(params, "CDTRECHO")) params.set("CDTRECHO", text("CDTRECHO"));
  if (house::ExistParam(params, "DTHRPLAVOOPV")) params.set("DTHRPLAVOOPV", row("DTHRPLAVOOPV"));
  if (house::ExistParam(params, "IDPROGRAM")) params.set("IDPROGRAM", Variant("2"));
  // Kept after the parameters read through `row`, because chosenDeliveryNumber may filter the data
  // set and so move its current record. The number goes between underscores: 123 is passed as
  // _123_.
  if (house::ExistParam(params, "NRDELIVERY"))
    params.set("NRDELIVERY", Variant("_" + chosenDeliveryNumber() + "_"));
  if (house::ExistParam(params, "DCVT")) params.set("DCVT", Variant("0"));
  if (house::ExistParam(params, "CDOPERADOR")) params.set("CDOPERADOR", Variant(house::Operador()));
  if (house::ExistParam(params, "NMOPERADOR")) params.set("NMOPERADOR", Variant(house::NomeOperador()));
}

// Opens the dialog modally over the main screen, which must already exist because the form reads
// its flight, branch and leg from it.
void CriaRelEmitDel() {
  TfrmManutDel* main = moduleState().frmManutDel;
  if (main == nullptr) throw std::logic_error("CriaRelEmitDel: the main screen is not open");
  forms::HourglassCursor hourglass(main->dialogs());
  Unit& u = unit();
  // After a close the flag is false, so the next opening builds a new form with an unloaded list.
  // The assignment destroys the previous form only once the new one has been constructed.
  if (!u.boStCriado) {
    u.frmRelEmitDel = house::createForm<TfrmRelEmitDel>(main->dialogs(), *main);
    u.boStCriado = true;
  }
  TfrmRelEmitDel& dialog = *u.frmRelEmitDel;
  dialog.showModal();
  dialog.setWindowState(forms::WindowState::Normal);
}

// Gives null once the dialog is closed, even though the old form is still held. The pointer is not
// owned by the caller and ends with the next creation or release.
TfrmRelEmitDel* relEmitDel() { return unit().boStCriado ? unit().frmRelEmitDel.get() : nullptr; }

// Destroys the form, so it must not be called from one of the form's own methods or while
// CriaRelEmitDel is showing it.
void releaseRelEmitDel() {
  unit().frmRelEmitDel.reset();
  unit().boStCriado = false;
}

}  // namespace dlv::module
