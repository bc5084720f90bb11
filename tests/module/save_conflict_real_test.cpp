// Two users on one delivery, on the real server: the second save is refused, and what the first
// user stored is never overwritten without the second one seeing it. The screen is driven by
// scenario steps; the other user's save goes straight to the server's database in between.
#include <gtest/gtest.h>

#include <string>

#include "db/connection.h"
#include "forms/scenario/scenario_runner.h"
#include "forms/scenario/scenario_script.h"
#include "scenario_host/module_host.h"
#include "server/database.h"

namespace dlv::scenario_host {
namespace {

using forms::scenario::parseScript;
using forms::scenario::runScenario;

class SaveConflictReal : public testing::Test {
 protected:
  ModuleHost host{realModuleEntry()};

  void run(const std::string& steps) {
    const auto result = runScenario(parseScript(steps), host);
    ASSERT_TRUE(result.passed) << "line " << result.line << ": " << result.message;
  }
  // Another user's save of delivery 1: its row version moves on, as every write's does.
  void otherUserStores(const std::string& assignments) {
    ASSERT_NE(host.serverDatabase(), nullptr);
    host.serverDatabase()->run([&](db::Connection& c) {
      c.execute("UPDATE DELIVERY SET " + assignments +
                ", ROWVERSION = ROWVERSION + 1 WHERE CDFILIAL = '0001' AND NRDELIVERY = 1");
    });
  }
  void openDeliveryOne() {
    run(R"scn(login operator=ANA name="Ana" branch=0001 fixed=no today=2026-12-18
db "INSERT INTO FILIAL (CDFILIAL, NMFILIAL) VALUES ('0001', 'Guarulhos')"
server real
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

TEST_F(SaveConflictReal, AnObservationBothChangedKeepsTheStoredTextAndShowsTheTypedOne) {
  openDeliveryOne();
  run(R"scn(focus dbrObsDelivery
clear dbrObsDelivery
type dbrObsDelivery "Sem gelo"
)scn");
  otherUserStores("TXOBSDEL = 'Gelo seco'");
  run(R"scn(click sbtConfirmar
expect message "O delivery 1 foi alterado por outro usuário. Atualize os dados e tente novamente."
expect message "Observação do Delivery foi alterado por outro usuário e ficou como ele gravou. O que você tinha digitado: Sem gelo"
expect text dbrObsDelivery "Gelo seco"
expect state cdsDelivery browse
expect disabled sbtConfirmar
)scn");
  // Nothing of this user's reached the server.
  std::string stored;
  host.serverDatabase()->run([&](db::Connection& c) {
    stored = c.query("SELECT TXOBSDEL FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1")
                 .rows.at(0)
                 .values.at(0)
                 .toText();
  });
  EXPECT_EQ(stored, "Gelo seco");
}

TEST_F(SaveConflictReal, AFieldOnlyThisUserChangedStaysPendingAndIsStoredByTheNextConfirm) {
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
  std::string observation;
  DateTime movement;
  host.serverDatabase()->run([&](db::Connection& c) {
    const auto row =
        c.query("SELECT TXOBSDEL, DTEMISDEL FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1")
            .rows.at(0);
    observation = row.values.at(0).toText();
    movement = row.values.at(1).toDateTime();
  });
  EXPECT_EQ(observation, "Gelo seco");  // the other user's text survives the second save
  EXPECT_EQ(movement.date(), DateTime::fromParts(2026, 12, 17, 0, 0));
}

}  // namespace
}  // namespace dlv::scenario_host
