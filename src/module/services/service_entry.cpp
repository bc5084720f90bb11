// The rules a service line passes before it is stored: whether a line may be added or changed,
// the code validation, the post check in its fixed order, the derived quantities and the price
// calculation.
#include <cmath>
#include <stdexcept>

#include "core/abort.h"
#include "core/house_routines.h"
#include "core/round_dec.h"
#include "core/server_error_text.h"
#include "house/login.h"
#include "house/messages.h"
#include "house/progress.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"
#include "rpc/call_result.h"

namespace dlv::module {
namespace {

// A null quantity counts as zero here, so sums and comparisons need no null test of their own.
// Where a missing value matters, the caller tests isNull itself.
double quantity(const Field& field) { return field.isNull() ? 0.0 : field.asFloat(); }

double quantity(const Variant& value) { return value.isNull() ? 0.0 : value.toFloat(); }

}  // namespace

// Each refusal happens before the new row exists, so there is nothing to undo. A delivery without
// CDLOCALDELIV skips the limit on the number of lines.
void TfrmManutDel::cdsServicoDelBeforeInsert() {
  if (!sbtIncluir.enabled()) abortSilently();
  if (paramValue("IDALTERDELIV") == "N") abortSilently();
  if (const std::string location = deliveryValue("CDLOCALDELIV"); !location.empty()) {
    cdsTipoEmissaoDel.loadPacket(callServer("GetTipoEmissaoDel", {location}).packetRef());
    const double maximum =
        cdsTipoEmissaoDel.isEmpty() ? 0.0 : quantity(cdsTipoEmissaoDel.fieldByName("NRMAXSERVDEL"));
    // The lines already present are compared with the limit, so with a maximum of 5 and 5 lines
    // the sixth is refused. An empty answer or a null maximum counts as 0 and refuses even the
    // first line.
    if (cdsServicoDel.recordCount() >= static_cast<int>(std::lround(maximum)))
      msgPadrao.Erro("Numero_Maximo");
  }
  // Read now, while the cursor is still on the line the user was on. Clearing pickedAgrDeDe keeps
  // the grouping picked for an earlier line from passing to the new one.
  stAgrDeCo = servicoValue("CDAGRDECO");
  pickedAgrDeDe = {};
}

void TfrmManutDel::cdsServicoDelBeforeEdit() {
  if (!cdsServicoDel.fieldByName("CDFILIALNF").asString().empty()) msgPadrao.Erro("Delivey_N_alt");
}

// With IDTPPRECO "2" the billed quantity is 1 whatever is typed: typing 7 bills 1, and with
// another value it bills 7. The value itself is copied there, so an emptied quantity stays null
// for the post check to find.
void TfrmManutDel::cdsServicoDelQTATUAPRODSPChange() {
  if (!cdsServicoDel.editing()) return;
  Field& billed = cdsServicoDel.fieldByName("QTSERFATSP");
  if (cdsServicoDel.fieldByName("IDTPPRECO").asString() == "2")
    billed.setAsFloat(1.0);
  else
    billed.setValue(cdsServicoDel.fieldByName("QTATUAPRODSP").value());
}

void TfrmManutDel::Vd_servico() {
  const std::string code = cdsServicoDel.fieldByName("CDARVSERV").asString();
  if (code.empty()) return;
  const ModuleState& st = moduleState();
  // Closed before the call, so that a failed call leaves no rows of an earlier search to copy
  // from.
  cdsPesqServico.close();
  {
    house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Pesq_Serv"));
    cdsPesqServico.loadPacket(callServer("GetPesqServico", {medFilial.text(), deliveryValue("NRDELIVERY"),
                                                            st.arCiaVooTre[0], Ajusta(code, 10)})
                                  .packetRef());
  }
  if (cdsPesqServico.isEmpty()) {
    focusServiceColumn("CDARVSERV");
    msgPadrao.Erro("Serv_Inv");
  }
  IncluiSerClaCic();
  // calculaPreco sends the CDSERVICO and CDCLASSE copied here, so for a new line this lookup has
  // to come before the price calculation.
  for (const char* name : {"SGUNIDADE", "CDSERVICO", "CDCLASSE"})
    cdsServicoDel.fieldByName(name).setValue(cdsPesqServico.fieldByName(name).value());
}

// The order matters: quantities are rounded, a new line's service is looked up, the checks read
// the result, and only then are the derived quantities and the price set.
void TfrmManutDel::cdsServicoDelBeforePost() {
  ClientDataSet& ds = cdsServicoDel;
  if (paramValue("IDCALCPROPDLCOM") == "S") msgPadrao.Erro("Comp");
  ds.fieldByName("CDFILIAL").setAsString(medFilial.text());
  // Rounding also turns a null into 0, as in 2.00049 to 2.0 and null to 0.0. QTATUAPRODSP is left
  // out, so its null check further down still works.
  for (const char* name : {"QTSERFATSP", "QTSESBYUTSP", "QTSESBYNUTSP"}) {
    Field& f = ds.fieldByName(name);
    f.setAsFloat(RoundDec(quantity(f), 3));
  }
  ds.fieldByName("CDUSRRESPSP").setAsString(house::Operador());
  if (ds.fieldByName("CDARVSERV").asString().empty()) msgPadrao.Erro("Serv_Vaz");
  const bool inserting = ds.state() == DataSetState::Insert;
  if (inserting) {
    // The renewed filling gives a new line zero stand-by quantities; those the user typed stay.
    const TypedValues standBy = currentValues(ds, {"QTSESBYUTSP", "QTSESBYNUTSP"});
    Vd_servico();
    restoreValues(ds, standBy);
  }
  if (ds.fieldByName("CDAGRDEDE").asString().empty()) msgPadrao.Erro("Agrup_Vaz");
  // Tested with isNull because quantity() would make a missing value look like a typed zero.
  if (ds.fieldByName("QTATUAPRODSP").isNull()) {
    focusServiceColumn("QTATUAPRODSP");
    msgPadrao.Erro("Qtde_Vaz");
  }
  const double billed = quantity(ds.fieldByName("QTSERFATSP"));
  const double used = quantity(ds.fieldByName("QTSESBYUTSP"));
  const double unused = quantity(ds.fieldByName("QTSESBYNUTSP"));
  // One positive part is enough: 0 billed with 2 stand-by passes. Written as a negation so that a
  // NaN sum is refused too.
  if (!(billed + used + unused > 0)) {
    focusServiceColumn("QTSERFATSP");
    msgPadrao.Erro("Qtde<=Zero");
  }
  // A positive sum can hide a negative part, as 5 billed with -2 stand-by gives 3, so these signs
  // are checked one by one.
  for (const char* name : {"QTATUAPRODSP", "QTSESBYNUTSP", "QTSESBYUTSP"}) {
    if (quantity(ds.fieldByName(name)) < 0) {
      focusServiceColumn(name);
      msgPadrao.Erro("qt_dev=>0");
    }
  }
  if (!save.passBillingPeriod(&ds)) abortSilently();
  // Derived again at each post from the two rounded parts, and set before calculaPreco, which
  // sends it to the server.
  ds.fieldByName("QTSESBYPRSP").setAsFloat(used + unused);
  // A line not yet stored (a new one, or one whose save failed) takes the new line's rule. A
  // changed line adds the change of the billed quantity to the loaded fixed or requested
  // quantity, so posting the same change again (after a refused post) adds it once.
  if (inserting || ds.currentRowKind() == RowKind::Inserted) {
    ds.fieldByName("QTSERVFIXSP").setAsFloat(billed);
    ds.fieldByName("QTSESOLICSP").setAsFloat(0.0);
  } else {
    Field& billedField = ds.fieldByName("QTSERFATSP");
    // With 10 billed and 4 requested as loaded, a change to 12 gives 2 and a target of 4 + 2 = 6.
    // Both sides start from oldValue, so a second post gives 6 again.
    const double change = billed - quantity(billedField.oldValue());
    Field& target =
        ds.fieldByName(ds.fieldByName("IDTIPSCBOSP").asString() == "5" ? "QTSERVFIXSP" : "QTSESOLICSP");
    target.setAsFloat(quantity(target.oldValue()) + change);
  }
  ds.fieldByName("QTREALPROD").setValue(ds.fieldByName("QTATUAPRODSP").value());
  calculaPreco();
}

// Returns only once the price fields are set; a server error text or a failed call ends in a
// throw, which stops the post that called it. An answer without rows sets the three prices to
// null.
void TfrmManutDel::calculaPreco() {
  ClientDataSet& ds = cdsServicoDel;
  const ModuleState& st = moduleState();
  std::vector<Variant> args{medFilial.text(),
                            st.arCiaVooTre[0],
                            st.arCiaVooTre[1],
                            st.arCiaVooTre[2],
                            flightDate(),
                            ds.fieldByName("CDCLASSE").asString(),
                            cdsDelivery.isEmpty() ? Variant() : cdsDelivery.fieldByName("DTEMISDEL").value(),
                            ds.fieldByName("CDSERVICO").asString(),
                            quantity(ds.fieldByName("QTATUAPRODSP")),
                            ds.fieldByName("IDTIPMANUALSP").asString(),
                            quantity(ds.fieldByName("QTSESBYPRSP"))};
  std::string failure;
  {
    house::ShowAvi avi(*this, house::kAviScreen, msgPadrao.Msg("Cal_Preco"));
    try {
      const Variant result = netManuDelivery.call("CalculaPreco", args);
      if (auto text = rpc::errorResultText(result)) {
        failure = *text;
      } else {
        cdsCalcPreco.loadPacket(result.packetRef());
        for (const char* name : {"VRPRURESESP", "VRPRUDOLSESP", "VRPRUSBYSP"})
          ds.fieldByName(name).setValue(cdsCalcPreco.isEmpty() ? Variant()
                                                               : cdsCalcPreco.fieldByName(name).value());
        return;
      }
    } catch (const Abort&) {
      // A silent abort passes on as it is; the handler below would turn it into a failure text and
      // perhaps a message.
      throw;
    } catch (const std::exception& e) {
      failure = e.what();
    }
  }
  const ServerErrorReading reading =
      readServerErrorText(ServerErrorPlace::PriceCalculation, failure,
                          [this](const std::string& key) { return msgPadrao.Msg(key); });
  // The message depends on how the text was read, but the throw follows either way, so a line
  // without a calculated price does not go on to be stored.
  if (reading.action == ServerErrorReading::Action::Show) house::MensErro(dialogs(), reading.text);
  throw std::runtime_error(failure);
}

}  // namespace dlv::module
