// One call of each read method on the demo data, with the data set its answer loads: the server's
// shape test and the module's test of the screens' declarations walk the same calls. Each call is
// chosen to give rows on the demo data of `day`.
#pragma once

#include <string>
#include <vector>

#include "core/variant.h"

namespace dlv::test_support {

struct ReadMethodCase {
  const char* method;
  std::vector<Variant> args;
  int element;          // -1: the answer is the packet; else its index in the answer array
  const char* dataSet;  // the screen's data set the packet loads
};

// The read methods of the delivery server object (server/delivery_server.h).
inline std::vector<ReadMethodCase> deliveryReadCases(const Variant& day) {
  return {
      {"getParamComis", {"0001"}, -1, "cdsParamComis"},
      {"GetCompaninha", {"TODASCIAS", "0001", day}, -1, "cdsCompaninha"},
      {"GetVooTrecho", {"0001", "0001", day, "T"}, -1, "cdsVooTrecho"},
      {"GetDelivery", {"0001", "0001", "1001", "T1", day}, -1, "cdsDelivery"},
      {"GetServicoDel", {"0001", "1", "0001", "1001", "T1", day}, 0, "cdsServicoDel"},
      {"GetServicoDel", {"0001", "1", "0001", "1001", "T1", day}, 1, "cdsPlanoVoo"},
      {"GetServPlano", {"0001", "0001", "1001", "T1", day}, -1, "cdsServPlano"},
      {"getGOCanExpDelSAP", {"0001", "ADMIN"}, -1, "cdsGOCanExpDelSAP"},
      {"getIdSitDel", {"0001", "2"}, -1, "cdsIdSitDel"},
      {"GetPesqObsDel", {"0001", "0001", "1"}, -1, "cdsPesqObsDel"},
      {"GetPesqObsDel2", {"0001", "2"}, -1, "cdsPesqObsDel2"},
      {"GetPesqServico", {"0001", "1", "0001", ""}, -1, "cdsPesqServico"},
      {"GetTipoEmissaoDel", {"HANG"}, -1, "cdsTipoEmissaoDel"},
      {"GetGerCodigo", {"0001", "0001", "1002", "T2", day}, -1, "cdsGerCodigo"},
      {"getGrOperFecha", {"ADMIN", "0001"}, -1, "cdsGrOperFecha"},
      {"GetDeliveryRel", {day, "0001", "1001", "T1"}, -1, "cdsDeliveryRel"},
      {"GetSeqNum", {"0001"}, -1, "cdsSeqNum"},
  };
}

// The price look-up, registered beside them by server/servers.h.
inline ReadMethodCase priceReadCase(const Variant& day) {
  return {"CalculaPreco",
          {"0001", "0001", "1001", "T1", day, "0001", day, "0000101001", 10.0, "1", 0.0},
          -1,
          "cdsCalcPreco"};
}

}  // namespace dlv::test_support
