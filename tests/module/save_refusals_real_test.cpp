// Refused saves on the real server: two users on one delivery (what the first stored is never
// overwritten unseen), a refused closing and a failed report to the integration, a refused
// cancellation reason, and the totals after a recalculation. The screen is driven by scenario
// steps; another user's save, or a change of the branch's settings, goes straight to the server's
// database in between.
#include <gtest/gtest.h>

#include <string>

#include "core/client_data_set.h"
#include "db/connection.h"
#include "forms/scenario/scenario_runner.h"
#include "forms/scenario/scenario_script.h"
#include "scenario_host/module_host.h"
#include "server/database.h"

namespace dlv::scenario_host {
namespace {

using forms::scenario::parseScript;
using forms::scenario::runScenario;

constexpr const char* kObservation =
    "SELECT TXOBSDEL FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1";
constexpr const char* kSituation4 =
    "SELECT IDSITDEL FROM DELIVERY WHERE CDFILIAL = '0004' AND NRDELIVERY = 1";

class SaveRefusalsReal : public testing::Test {
 protected:
  ModuleHost host{realModuleEntry()};

  // Each part reads the messages shown since the part before.
  void run(const std::string& steps) {
    host.dialogs().clearLog();
    const auto result = runScenario(parseScript(steps), host);
    ASSERT_TRUE(result.passed) << "line " << result.line << ": " << result.message;
  }
  // Another user's save of delivery 1: its row version moves on, as every write's does.
  void otherUserStores(const std::string& assignments, const std::string& branch = "0001") {
    sql("UPDATE DELIVERY SET " + assignments + ", ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = '" + branch +
        "' AND NRDELIVERY = 1");
  }
  void sql(const std::string& statement) {
    ASSERT_NE(host.serverDatabase(), nullptr);
    host.serverDatabase()->run([&](db::Connection& c) { c.execute(statement); });
  }
  Variant stored(const std::string& query) {
    Variant value;
    host.serverDatabase()->run([&](db::Connection& c) { value = c.query(query).rows.at(0).values.at(0); });
    return value;
  }
  void openDeliveryOne(const std::string& operatorCode = "ANA", const std::string& branch = "0001") {
    run("login operator=" + operatorCode + " name=\"Operador\" branch=" + branch +
        " fixed=no today=2026-12-18\n"
        "db \"INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('" +
        branch + "', 'Filial')\"\n" +
        R"scn(server real
open
focus depData
type depData "18122026"
focus medSgCia
type medSgCia "aba"
focus medNrVoo
type medNrVoo "1001"
focus dbgDelivery
expect current cdsDelivery NRDELIVERY 1
)scn");
  }
};

TEST_F(SaveRefusalsReal, AnObservationBothChangedKeepsTheStoredTextAndShowsTheTypedOne) {
  openDeliveryOne();
  run(R"scn(focus dbrObsDelivery
clear dbrObsDelivery
type dbrObsDelivery "Sem gelo"
)scn");
  otherUserStores("TXOBSDEL = 'Gelo seco'");
  run(R"scn(click sbtConfirmar
expect message "O delivery 1 foi alterado por outro usuário. Atualize os dados e tente novamente."
expect message "O campo Observação do Delivery foi alterado por outro usuário e ficou como ele gravou. O que você tinha digitado: Sem gelo"
expect text dbrObsDelivery "Gelo seco"
expect state cdsDelivery browse
expect disabled sbtConfirmar
)scn");
  // Nothing of this user's reached the server.
  EXPECT_EQ(stored(kObservation).toText(), "Gelo seco");
}

TEST_F(SaveRefusalsReal, AFieldOnlyThisUserChangedStaysPendingAndIsStoredByTheNextConfirm) {
  openDeliveryOne();
  run(R"scn(tab tshServDel
focus depDtEmisDel
clear depDtEmisDel
type depDtEmisDel "17122026"
focus dbeSgEquip
)scn");
  otherUserStores("TXOBSDEL = 'Gelo seco'");
  run(R"scn(click sbtConfirmar
expect message "O delivery 1 foi alterado por outro usuário. Atualize os dados e tente novamente."
expect no message
expect state cdsDelivery edit
expect field cdsDelivery.DTEMISDEL 2026-12-17
expect field cdsDelivery.TXOBSDEL "Gelo seco"
click sbtConfirmar
expect no message
expect state cdsDelivery browse
)scn");
  // The other user's text survives the second save.
  EXPECT_EQ(stored(kObservation).toText(), "Gelo seco");
  EXPECT_EQ(
      stored("SELECT DTEMISDEL FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1").toDateTime().date(),
      DateTime::fromParts(2026, 12, 17, 0, 0));
}

// At a branch that reports closings to the integration: a closing whose save is refused leaves
// the delivery open with nothing pending; a closing whose report fails is offered again.
TEST_F(SaveRefusalsReal, ARefusedClosingStaysOpenAndAFailedReportIsSentAgain) {
  openDeliveryOne("ADMIN", "0004");
  otherUserStores("TXOBSDEL = 'Gelo seco'", "0004");
  run(R"scn(click mnuObsDel
answer button 1
click sbtFechamento
expect question "Confirma fechamento do delivery?"
expect message "O delivery 1 foi alterado por outro usuário. Atualize os dados e tente novamente."
expect state cdsDelivery browse
expect current cdsDelivery IDSITDEL "1"
expect field cdsDelivery.TXOBSDEL "Gelo seco"
expect disabled sbtConfirmar
)scn");
  EXPECT_EQ(stored(kSituation4).toText(), "1");
  // The integration stops taking reports for a while: the closing is stored, its report fails.
  sql("UPDATE PARAMCOMIS SET IDINTDLVPCP = '1' WHERE CDFILIAL = '0004'");
  run(R"scn(skip calls
answer button 1
click sbtFechamento
expect question "Confirma fechamento do delivery?"
expect message "A filial 0004 não informa fechamentos de delivery à integração."
expect current cdsDelivery IDSITDEL "4"
)scn");
  EXPECT_EQ(stored(kSituation4).toText(), "4");
  sql("UPDATE PARAMCOMIS SET IDINTDLVPCP = '2' WHERE CDFILIAL = '0004'");
  run(R"scn(skip calls
answer yes
click sbtFechamento
expect question "O fechamento do delivery 1 não foi informado à integração. Deseja informá-lo agora?"
expect calls Fechamento
expect message "Fechamento do delivery 1 informado à integração."
expect current cdsDelivery IDSITDEL "4"
)scn");
  EXPECT_EQ(stored("SELECT COUNT(*) FROM EVENTOINTEG WHERE CDFILIAL = '0004' AND NRDELIVERY = 1").toInt(), 1);
}

// A cancellation reason whose save is refused (another user changed the movement date) stays in
// cancellation mode with the reason pending: the next Confirm cancels the delivery.
TEST_F(SaveRefusalsReal, ARefusedReasonKeepsTheModeAndTheNextConfirmCancels) {
  openDeliveryOne();
  run(R"scn(click sbtCancelDeliv
type dbrObsDelivery "Voo cancelado"
)scn");
  otherUserStores("DTEMISDEL = '2026-12-17T00:00:00'");
  run(R"scn(click sbtConfirmar
expect message "O delivery 1 foi alterado por outro usuário. Atualize os dados e tente novamente."
expect no message
expect state cdsDelivery edit
expect text panCancelDeliv "Motivo do Cancelamento"
click sbtConfirmar
expect no message
expect current cdsDelivery IDSITDEL "3"
)scn");
  EXPECT_EQ(stored("SELECT IDSITDEL FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1").toText(), "3");
}

// A recalculation changes the delivery's totals as well as its lines: the screen shows the
// totals the server stored.
TEST_F(SaveRefusalsReal, TheTotalsAfterARecalculationAreTheStoredOnes) {
  openDeliveryOne();
  run(R"scn(click mnuServDel
)scn");
  const double before = host.dataSet("cdsDelivery")->fieldByName("VRTOTDELIV").asFloat();
  sql("UPDATE ITEMTABPRECO SET VRPRECOR = VRPRECOR * 2, VRPRECOD = VRPRECOD * 2");
  run(R"scn(click sbtRecalcDel
expect message "Recálculo concluído. Serviços com valores alterados: 4."
expect no message
)scn");
  const double shown = host.dataSet("cdsDelivery")->fieldByName("VRTOTDELIV").asFloat();
  const double total =
      stored("SELECT VRTOTDELIV FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1").toFloat();
  EXPECT_NE(shown, before);
  EXPECT_DOUBLE_EQ(shown, total);
}

}  // namespace
}  // namespace dlv::scenario_host
