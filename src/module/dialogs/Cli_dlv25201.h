// TfrmRelEmitDel: the delivery re-emission dialog ("DLV25201", "Re-emissão do Delivery") on the
// house report dialog. The user picks one delivery of the leg the main screen shows; the dialog
// hands the report "Dlv022" the query parameters of that delivery's document.
//
// The header (date, airline, flight and leg, branch) is copied from the main screen at the first
// activation of an instance, together with the leg's deliveries (GetDeliveryRel) and the
// branch's numbering option (GetSeqNum): "N" lists delivery numbers, any other option document
// numbers ("S" then passes the delivery number of the chosen document). Nothing is refreshed
// while the instance stays open; closing it ends the instance, and the next CriaRelEmitDel makes
// a new one.
//
// One instance at a time, owned by this unit. Single-threaded: the user-interface thread.
#pragma once

#include "core/client_data_set.h"
#include "core/data_source.h"
#include "forms/combo_box.h"
#include "forms/containers.h"
#include "forms/edits.h"
#include "house/dados_ger_rel.h"

namespace dlv::module {

class TfrmManutDel;

class TfrmRelEmitDel : public house::TfrmDadosGerRel {
 public:
  TfrmRelEmitDel(forms::Dialogs& dialogs, TfrmManutDel& mainScreen);
  ~TfrmRelEmitDel() override;

  forms::Label& lblDataRef;
  forms::Edit& edtDtDelivery;
  forms::Label& Label1;
  forms::Edit& edtSgCia;
  forms::Edit& edtNmCia;
  forms::Label& Label2;
  forms::Edit& edtNrVoo;
  forms::Edit& edtSgTrecho;
  forms::Label& Label4;
  forms::Edit& edtCdFilial;
  forms::Edit& edtNmFilial;
  forms::Label& Label3;
  forms::ComboBox& cbbDelivery;

  // The leg's deliveries as the report knows them (not the main screen's data set of this name).
  ClientDataSet cdsDelivery{"cdsDelivery"};
  DataSource dtsDelivery{"dtsDelivery"};
  // The branch's numbering option IDUTSEQNUMRE.
  ClientDataSet cdsSeqNum{"cdsSeqNum"};

  void FormActivate() override;
  void FormClose(forms::CloseAction& action) override;
  void sbtPreviewClick() override;
  void sbtPrintClick() override;
  void sbtSalvarComoClick() override;
  void rpddPadraoBeforeGetQueryParams(house::ReportParams& params);

  // The delivery number the report prints: the chosen entry itself, or, when the list holds
  // document numbers ("S"), the delivery number of the chosen document.
  std::string chosenDeliveryNumber();

 private:
  // Refuses an empty choice ("Deli_Deve", focus on the list).
  void requireDelivery();
  TfrmManutDel& main_;
};

// Shows the dialog modally, creating it when no instance exists.
void CriaRelEmitDel();
// The open instance, or null.
TfrmRelEmitDel* relEmitDel();
// Releases the instance (the module's reset).
void releaseRelEmitDel();

}  // namespace dlv::module
