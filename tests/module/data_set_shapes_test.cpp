// The screen's data sets against the real server's answers on the demo data: each read method's
// packet must carry exactly the fields the screen declares for the data set it loads (name, type
// and size, in order), so a shape changed on one side only fails here.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "contract/data_set_shapes.h"
#include "db/connection.h"
#include "module/dialogs/Cli_dlv25201.h"
#include "rpc/dispatcher.h"
#include "rpc/net_connection.h"
#include "rpc/session.h"
#include "rpc/transport.h"
#include "screen_fixture.h"
#include "server/authorization.h"
#include "server/database.h"
#include "server/delivery_server.h"
#include "server/demo/demo_data.h"
#include "server/demo/demo_server.h"
#include "server/read_method_cases.h"
#include "server/schema/schema.h"
#include "server/servers.h"

namespace dlv::module::test {
namespace {

const DateTime kDemoDay = DateTime::fromParts(2026, 12, 18);

// "NAME:S40 NAME:F ..." of field declarations: what a packet and a data set must agree on.
std::string shapeText(const std::vector<FieldDef>& fields) {
  std::string text;
  for (const FieldDef& f : fields) {
    if (!text.empty()) text += ' ';
    text += f.name + ':' + fieldTypeName(f.type) + ':' + std::to_string(f.size);
  }
  return text;
}

// The data set of that shape's name on the main screen or the re-emission dialog (whose data
// sets are named after the main screen's, not after the answers they load).
const ClientDataSet* declaredBy(TfrmManutDel& screen, TfrmRelEmitDel& dialog, std::string_view dataSet) {
  if (dataSet == "cdsDeliveryRel") return &dialog.cdsDelivery;
  if (dataSet == "cdsSeqNum") return &dialog.cdsSeqNum;
  return screen.dataSet(dataSet);
}

class DataSetShapesTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    realDispatcher = server::startDemoServer(server::memoryDemoDatabase(kDemoDay)).dispatcher;
    real.setTransportFactory(rpc::inProcessTransportFactory(realDispatcher));
    real.connect();
    real.login("ADMIN", "admin123");
  }

  DataPacket answer(const test_support::ReadMethodCase& c) {
    Variant result = real.call(c.method, c.args);
    if (c.element >= 0) {
      EXPECT_EQ(result.kind(), VariantKind::Array) << result.debugString();
      if (result.kind() != VariantKind::Array) return {};
      Variant element = result.arrayRef().at(static_cast<std::size_t>(c.element));
      result = std::move(element);
    }
    EXPECT_EQ(result.kind(), VariantKind::Packet) << result.debugString();
    return result.kind() == VariantKind::Packet ? result.packetRef() : DataPacket{};
  }

  std::shared_ptr<rpc::Dispatcher> realDispatcher;
  rpc::TNetConnection real{server::kDeliveryServerName};
};

TEST_F(DataSetShapesTest, EveryReadAnswersTheFieldsItsDataSetDeclares) {
  TfrmManutDel& s = openMenu();
  TfrmRelEmitDel dialog(dialogs, s);
  std::vector<test_support::ReadMethodCase> cases = test_support::deliveryReadCases(Variant(kDemoDay));
  cases.push_back(test_support::priceReadCase(Variant(kDemoDay)));
  for (const test_support::ReadMethodCase& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " into " + c.dataSet);
    const DataPacket packet = answer(c);
    EXPECT_FALSE(packet.rows.empty()) << "the demo case should give rows";
    const ClientDataSet* dataSet = declaredBy(s, dialog, c.dataSet);
    ASSERT_NE(dataSet, nullptr) << "no screen declares the data set";
    const std::vector<FieldDef> declared = dataSet->fieldDefs();
    EXPECT_EQ(shapeText(packet.fields), shapeText(declared));
  }
}

// The second data set that loads the branch parameters takes its fields as the answer gives them.
TEST_F(DataSetShapesTest, TheBlockedPeriodCheckReadsItsFieldsFromTheBranchParameters) {
  TfrmManutDel& s = openMenu();
  const DataPacket packet = answer(test_support::deliveryReadCases(Variant(kDemoDay)).front());
  const std::vector<FieldDef> aux = s.dataSet("cdsParamComisAux")->fieldDefs();
  ASSERT_FALSE(aux.empty());
  for (const FieldDef& f : aux) {
    const int at = packet.fieldIndex(f.name);
    ASSERT_GE(at, 0) << f.name;
    EXPECT_EQ(shapeText({packet.fields[static_cast<std::size_t>(at)]}), shapeText({f}));
  }
}

// Every declared shape is held to a server answer here, so that none goes stale unchecked.
TEST_F(DataSetShapesTest, EveryShapeIsReadByAMethod) {
  std::set<std::string> read{"cdsErroServ"};  // the refusals of a line save, held by the server's tests
  for (const auto& c : test_support::deliveryReadCases(Variant(kDemoDay))) read.insert(c.dataSet);
  read.insert(test_support::priceReadCase(Variant(kDemoDay)).dataSet);
  for (const contract::DataSetShape& shape : contract::dataSetShapes())
    EXPECT_TRUE(read.count(std::string(shape.name))) << shape.name << " is read by no case here";
}

}  // namespace
}  // namespace dlv::module::test
