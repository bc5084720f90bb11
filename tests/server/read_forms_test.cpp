// The reads that answer calls with text written straight from the rows also serve callers inside
// the server as values: both forms must give the same answer, rows in the same order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/packet_codec.h"
#include "rpc/dispatcher.h"
#include "server_fixture.h"

namespace dlv::server::testing {
namespace {

using db::testing::BackendNames;
using db::testing::Backends;

template <typename Backend>
class ReadFormsTest : public ServerTest<Backend> {
 protected:
  // The value form's answer as text, and the text form's answer.
  std::pair<std::string, std::string> bothForms(const std::string& method, const std::vector<Variant>& args) {
    const rpc::ServerObject::Entry* entry = this->dispatcher().object(kDeliveryServerName).find(method);
    EXPECT_NE(entry, nullptr);
    EXPECT_TRUE(entry->write) << method << " has no text form";
    rpc::CallContext context("ADMIN", 0, kDeliveryServerName, method);
    const std::string valueText = variantToText(entry->fn(context, args));
    std::string written = "prefix:";
    entry->write(context, args, written);
    EXPECT_EQ(written.substr(0, 7), "prefix:");
    return {valueText, written.substr(7)};
  }

  // A copy of delivery 1 of branch 0001, on the same leg, numbered `number`: it is stored after
  // the leg's others, so it comes from the leg's index out of the order of the numbers.
  void addDelivery(int number) {
    this->database().run([number](db::Connection& c) {
      const DataPacket rows = c.query("SELECT * FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 1");
      std::string columns, values;
      db::Params params;
      for (std::size_t f = 0; f < rows.fields.size(); ++f) {
        const std::string& name = rows.fields[f].name;
        columns += (f ? ", " : "") + name;
        values += (f ? ", :" : ":") + name;
        params.set(name, rows.rows.at(0).values[f]);
      }
      params.set("NRDELIVERY", number);
      params.set("NUMERO", "0001-" + std::to_string(number));
      c.execute("INSERT INTO DELIVERY (" + columns + ") VALUES (" + values + ")", params);
      return 0;
    });
  }
};
TYPED_TEST_SUITE(ReadFormsTest, Backends, BackendNames);

TYPED_TEST(ReadFormsTest, BothFormsGiveTheSameAnswer) {
  this->addDelivery(0);
  const std::vector<std::pair<std::string, std::vector<Variant>>> calls = {
      {"GetDelivery", {"0001", "0001", "1001", "T1", day()}},  // rows out of the index's order
      {"GetDelivery", {"0001", "0002", "2002", "T1", day()}},  // international
      {"GetDelivery", {"4", "1", "1001", "T1", day()}},        // numbered documents
      {"GetDelivery", {"0001", "0001", "1001", "T2", day()}},  // no rows
      {"GetServicoDel", {"0001", "1", "0001", "1001", "T1", day()}},
      {"GetServicoDel", {"0001", "", "0001", "1001", "T1", day()}},  // no delivery: no lines
  };
  for (const auto& [method, args] : calls) {
    const auto [valueText, written] = this->bothForms(method, args);
    EXPECT_EQ(written, valueText) << method << " " << args[0].toText() << "/" << args[1].toText();
  }
  const DataPacket leg = this->packet("GetDelivery", {"0001", "0001", "1001", "T1", day()});
  std::string numbers;
  for (const PacketRow& row : leg.rows) numbers += row.values[3].toText() + "|";
  EXPECT_EQ(numbers, "0|1|2|3|4|5|");
}

}  // namespace
}  // namespace dlv::server::testing
