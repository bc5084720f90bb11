// The delivery document the repository ships (reports/Dlv022.json) reads the demo data on both
// databases: its query runs read-only with its parameters bound, one document per delivery
// number between underscores, and a number that is no number finds nothing.
#include <gtest/gtest.h>

#include <string>

#include "core/display_format.h"
#include "db/db_backends.h"
#include "house/report_engine.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"

namespace dlv::server {
namespace {

using db::testing::BackendNames;
using db::testing::Backends;
using db::testing::DbTest;

// Runs the shipped delivery document over a database that SetUp fills with the schema and the demo
// rows. document() returns the printed text and leaves the page count of its latest run in pages_,
// so pages_ has to be checked before document() is called again.
template <typename Backend>
class ReportQueryTest : public DbTest<Backend> {
 protected:
  void SetUp() override {
    DbTest<Backend>::SetUp();
    // A skip raised in the base SetUp ends only that function, so this one has to stop by itself
    // before it uses the connection.
    if (this->IsSkipped()) return;
    createSchema(this->db());
    loadDemoData(this->db(), DateTime::fromParts(2026, 12, 18));
  }
  std::string document(const std::string& numbers) {
    const auto definition = house::loadReportDefinition(std::string(DLV_SOURCE_DIR) + "/reports", "Dlv022");
    EXPECT_TRUE(definition.has_value());
    // The leg is read from delivery 1 instead of being written out, and it is used whatever
    // `numbers` asks for: deliveries 2 and 3 are looked up with this same leg.
    const DataPacket leg = this->db().query(
        "SELECT CDCIA, NRVOO, CDTRECHO, DTHRPLAVOOPV FROM DELIVERY WHERE CDFILIAL = '0001' AND "
        "NRDELIVERY = 1");
    house::ReportParams params(definition->parameters);
    params.set("CDFILIAL", Variant("0001"));
    params.set("CDCIA", Variant(leg.value(0, "CDCIA").toText()));
    params.set("NRVOO", Variant(leg.value(0, "NRVOO").toText()));
    params.set("CDTRECHO", Variant(leg.value(0, "CDTRECHO").toText()));
    params.set("DTHRPLAVOOPV", Variant(leg.value(0, "DTHRPLAVOOPV").toDateTime()));
    params.set("IDPROGRAM", Variant("2"));
    params.set("NRDELIVERY", Variant(numbers));
    params.set("DCVT", Variant("0"));
    params.set("CDOPERADOR", Variant("ANA"));
    params.set("NMOPERADOR", Variant("Ana"));
    const forms::ReportDocument doc = house::runReportDefinition(*definition, params, &this->db());
    pages_ = doc.pages.size();
    return doc.plainText();
  }
  std::size_t pages_ = 0;
};
TYPED_TEST_SUITE(ReportQueryTest, Backends, BackendNames);

TYPED_TEST(ReportQueryTest, TheDeliveryDocumentReadsTheDemoDeliveries) {
  // Set before the report runs: the expected total is built with formatFloat and must carry the
  // same separators as the printed one.
  formatSettings() = FormatSettings::ptBR();
  const double total =
      this->db()
          .query("SELECT VRTOTDELIV FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1")
          .rows.at(0)
          .values.at(0)
          .toFloat();
  const std::string one = this->document("_1_");
  EXPECT_EQ(this->pages_, 1u) << one;
  // The space after the number keeps a delivery 10 or 12 from passing for delivery 1.
  EXPECT_NE(one.find("Delivery: 1 "), std::string::npos) << one;
  EXPECT_NE(one.find("Re-emissão"), std::string::npos) << one;
  EXPECT_NE(one.find("Café da manhã econômica"), std::string::npos) << one;
  EXPECT_NE(one.find(formatFloat("#,###,##0.00", total)), std::string::npos) << one;
  EXPECT_NE(one.find("Entregar pela porta traseira da aeronave."), std::string::npos) << one;

  const std::string two = this->document("_2_3_");
  EXPECT_EQ(this->pages_, 2u) << two;
  EXPECT_NE(two.find("Delivery: 2 "), std::string::npos) << two;
  EXPECT_NE(two.find("Delivery: 3 "), std::string::npos) << two;

  // The quote in the first value would end a string literal if the numbers were pasted into the
  // SQL, and "%" and "_" are LIKE wildcards. Each has to be compared as plain text and so match no
  // delivery.
  for (const char* hostile : {"_1' OR '1'='1_", "%", "_"}) {
    SCOPED_TRACE(hostile);
    EXPECT_NE(this->document(hostile).find("Nenhum delivery encontrado"), std::string::npos);
  }
}

}  // namespace
}  // namespace dlv::server
