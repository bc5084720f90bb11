// The filling of a line being inserted from the chosen service (the current row of
// cdsPesqServico): a fresh item number, the flight key, the defaults of a new line and the class
// grouping of the service's class.
#include <ctime>

#include "db/lookups.h"
#include "module/contracts/host_services.h"
#include "module/entry/entry.h"
#include "module/screen/Cli_dlv25200.h"

namespace dlv::module {
namespace {

DateTime clientNow() {
  if (const auto& clock = hostServices().clock) return clock();
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DateTime::fromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec);
}

}  // namespace

void TfrmManutDel::IncluiSerClaCic() {
  const ModuleState& st = moduleState();
  ClientDataSet& ds = cdsServicoDel;
  cdsGerCodigo.close();
  cdsGerCodigo.loadPacket(callServer("GetGerCodigo", {medFilial.text(), st.arCiaVooTre[0], st.arCiaVooTre[1],
                                                      st.arCiaVooTre[2], flightDate()})
                              .packetRef());
  ds.fieldByName("NRDELIVERY").setValue(cdsDelivery.fieldByName("NRDELIVERY").value());
  ds.fieldByName("CDAGRDECO").setAsString(stAgrDeCo);
  ds.fieldByName("CDCIA").setAsString(st.arCiaVooTre[0]);
  ds.fieldByName("NRVOO").setAsString(st.arCiaVooTre[1]);
  ds.fieldByName("CDTRECHO").setAsString(st.arCiaVooTre[2]);
  ds.fieldByName("DTHRPLAVOOPV").setValue(flightDate());
  ds.fieldByName("CDARVSERV").setValue(cdsPesqServico.fieldByName("CDARVSERV").value());
  ds.fieldByName("CDSERVICO").setValue(cdsPesqServico.fieldByName("CDSERVICO").value());
  ds.fieldByName("NRITEMPLANSP")
      .setValue(cdsGerCodigo.isEmpty() ? Variant() : cdsGerCodigo.fieldByName("NRITEMPLANSP").value());
  ds.fieldByName("DSSERVICO").setValue(cdsPesqServico.fieldByName("DSSERVICO").value());
  ds.fieldByName("VRPESOSESP").setValue(cdsPesqServico.fieldByName("VRPESOSE").value());
  ds.fieldByName("IDTIPMANUALSP").setValue(cdsPesqServico.fieldByName("IDTIPMANUAL").value());
  ds.fieldByName("SGCLASSE").setValue(cdsPesqServico.fieldByName("SGCLASSE").value());
  ds.fieldByName("IDCICLO").setValue(cdsPesqServico.fieldByName("IDCICLO").value());
  ds.fieldByName("DTHRINCSESP").setAsDateTime(clientNow());
  for (const char* name :
       {"QTANTAPRODSP", "QTSESBYPRSP", "QTSESBYUTSP", "QTSESBYNUTSP", "VRPRUSBYSP", "QTCORTSERVSP"})
    ds.fieldByName(name).setAsFloat(0.0);
  ds.fieldByName("IDTIPSCBOSP").setAsString("5");
  ds.fieldByName("IDSITSERSP").setAsString("2");
  ds.fieldByName("IDSEREXTSP").setAsString("1");
  ds.fieldByName("IDSTKDTSP").setAsString("1");
  if (ds.fieldByName("SGAGRDEDE").asString().empty()) {
    db::lookups::openAgrDeDe(qryAgrDeDe, medFilial.text(), st.arCiaVooTre[0],
                             Variant(ds.fieldByName("SGCLASSE").asString()));
    const bool found = !qryAgrDeDe.isEmpty();
    ds.fieldByName("CDAGRDEDE").setValue(found ? qryAgrDeDe.fieldByName("CDCLASSE").value() : Variant());
    ds.fieldByName("SGAGRDEDE").setValue(found ? qryAgrDeDe.fieldByName("SGCLASSE").value() : Variant());
    // The class decides the grouping; when it has none at the branch, the grouping the user
    // picked with the look-up stands (the post would otherwise refuse the line for good).
    if (!found) restoreValues(ds, pickedAgrDeDe);
  }
}

}  // namespace dlv::module
