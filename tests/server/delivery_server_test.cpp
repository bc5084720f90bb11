// The read methods of the delivery server on the demo data, called in process through a
// Dispatcher with a logged-in session, on SQLite and (when DLV_TEST_PG is set) PostgreSQL.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "contract/data_set_shapes.h"
#include "rpc/errors.h"
#include "server/packet_shape.h"
#include "server/read_method_cases.h"
#include "server/value_limits.h"
#include "server_fixture.h"

namespace dlv::server::testing {
namespace {

using db::testing::BackendNames;
using db::testing::Backends;

// Typed fixture: the tests below run once for each type in Backends. The call(), packet(),
// connectAs() and database() helpers come from ServerTest<Backend>, a dependent base, so the test
// bodies must reach them through this->, or the names would not be found at compile time.
template <typename Backend>
class DeliveryServerTest : public ServerTest<Backend> {};
TYPED_TEST_SUITE(DeliveryServerTest, Backends, BackendNames);

// Every packet carries exactly the fields of its data set's shape (contract/data_set_shapes.h),
// in order, with their types and sizes; the module's tests hold the screens' data sets to the
// same answers.
TYPED_TEST(DeliveryServerTest, EveryPacketHasTheFieldsOfItsDataSet) {
  // The shared case list pairs a method and its arguments with the data set it should fill. The
  // dates in the arguments derive from day(), the demo data's reference day.
  for (const dlv::test_support::ReadMethodCase& c : dlv::test_support::deliveryReadCases(day())) {
    SCOPED_TRACE(std::string(c.method) + " into " + c.dataSet);
    Variant result = this->call(c.method, c.args);
    // A negative element means the method answers a packet directly. Otherwise the answer is an
    // array and the index picks the packet to check, as with GetServicoDel, whose service lines
    // sit at 0 and flight plan at 1.
    if (c.element >= 0) {
      ASSERT_EQ(result.kind(), VariantKind::Array);
      // The element gets a variable of its own before result is overwritten, because result owns
      // the array holding it and assigning straight from there could release the source midway.
      Variant element = result.arrayRef().at(static_cast<std::size_t>(c.element));
      result = std::move(element);
    }
    ASSERT_EQ(result.kind(), VariantKind::Packet);
    const DataPacket& p = result.packetRef();
    // A packet with fields but no rows is enough here: both sides go through the same fieldsText,
    // so a mismatch in name, order, type or size shows up as a difference between two texts.
    DataPacket declared;
    declared.fields = contract::fieldDefs(contract::dataSetShape(c.dataSet));
    EXPECT_EQ(fieldsText(p), fieldsText(declared));
    // With no rows the value checks below would pass without having looked at anything.
    EXPECT_FALSE(p.rows.empty()) << "the demo case should give rows";
    // Every value has its field's kind.
    for (const PacketRow& row : p.rows) {
      // This has to be an ASSERT, since the loop below indexes row.values by the field count.
      ASSERT_EQ(row.values.size(), p.fields.size());
      for (std::size_t f = 0; f < p.fields.size(); ++f) {
        // A null is accepted in a field of any type, so the kind is checked for filled values
        // alone.
        if (row.values[f].isNull()) continue;
        // Blob is the fallback of this chain: a field type other than String, Float or DateTime is
        // expected to hold a blob, so a new field type needs its own branch here.
        const VariantKind want = p.fields[f].type == FieldType::String     ? VariantKind::Text
                                 : p.fields[f].type == FieldType::Float    ? VariantKind::Float
                                 : p.fields[f].type == FieldType::DateTime ? VariantKind::DateTime
                                                                           : VariantKind::Blob;
        EXPECT_EQ(row.values[f].kind(), want) << p.fields[f].name;
        // For text the declared size is an upper limit, so shorter values pass.
        if (p.fields[f].type == FieldType::String) {
          EXPECT_LE(static_cast<int>(row.values[f].textRef().size()), p.fields[f].size) << p.fields[f].name;
        }
      }
    }
  }
}

// A short branch code is padded with zeros, so "3" finds 0003. An empty or unknown branch gives an
// empty packet rather than an error.
TYPED_TEST(DeliveryServerTest, BranchParametersComeFromBothParameterTables) {
  const DataPacket blocked = this->packet("getParamComis", {"3"});  // fitted to 0003
  ASSERT_EQ(blocked.rows.size(), 1u);
  EXPECT_EQ(blocked.value(0, "DTBLOQDEL"), day(-1));
  EXPECT_EQ(blocked.value(0, "CDGRUPOPALTDEL"), Variant("SU"));
  EXPECT_EQ(this->packet("getParamComis", {"0002"}).value(0, "IDALTERDELIV"), Variant("N"));
  EXPECT_EQ(this->packet("getParamComis", {"0004"}).value(0, "IDINTDLVPCP"), Variant("2"));
  EXPECT_TRUE(this->packet("getParamComis", {""}).rows.empty());
  EXPECT_TRUE(this->packet("getParamComis", {"0099"}).rows.empty());
}

// TODASCIAS asks for every airline of the branch; otherwise the argument is one airline's letters,
// matched without regard to case. Expected values are the column's rows joined with "|", so an
// empty string means no rows came back.
TYPED_TEST(DeliveryServerTest, GetCompaninhaListsTheBranchAirlinesWithAPlanOnTheDate) {
  struct Case {
    const char* airline;
    const char* branch;
    int offset;
    const char* sgcia;
  } cases[] = {
      {"TODASCIAS", "0001", 0, "ABA|CTA|NRT|PZA"},
      {"TODASCIAS", "0002", 0, "ABA|CTA"},
      {"TODASCIAS", "0001", 5, ""},  // plans exist only from D-2 to D+2
      {"cta", "0001", 0, "CTA"},
      {"PZA", "0002", 0, ""},  // an airline the branch does not serve
      {"XXX", "0001", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.airline) + " at " + c.branch);
    EXPECT_EQ(column(this->packet("GetCompaninha", {c.airline, c.branch, day(c.offset)}), "SGCIA"), c.sgcia);
  }
  // The lower-case letters lead to the airline's code, which other methods take as their airline
  // argument.
  EXPECT_EQ(column(this->packet("GetCompaninha", {"cta", "0001", day()}), "CDCIA"), "0002");
}

// The arguments are branch, airline, date and flight, where "T" stands for all flights. A flight
// number is padded to five digits, so "1002" finds 01002. Leg codes start again at T1 for each
// flight, which is why T1 appears twice in the full list: once for 01001 and once for 01002.
TYPED_TEST(DeliveryServerTest, GetVooTrechoTakesOneFlightOrAllWithT) {
  const DataPacket all = this->packet("GetVooTrecho", {"0001", "0001", day(), "T"});
  EXPECT_EQ(column(all, "NRVOO"), "01001|01002|01002|01002");
  EXPECT_EQ(column(all, "CDTRECHO"), "T1|T1|T2|T3");
  EXPECT_EQ(column(all, "SGTRECHO"), "GRU - SDU|GRU - BSB|BSB - REC|REC - FOR");
  const DataPacket one = this->packet("GetVooTrecho", {"0001", "0001", day(), "1002"});
  EXPECT_EQ(column(one, "SGTRECHO"), "GRU - BSB|BSB - REC|REC - FOR");
  EXPECT_EQ(column(this->packet("GetVooTrecho", {"0001", "0002", day(), "2002"}), "SGTRECHO"), "GRU - EZE");
  EXPECT_TRUE(this->packet("GetVooTrecho", {"0001", "0001", day(9), "T"}).rows.empty());
}

// Regression: leaving the airline or flight editor before a date was typed sent a null date, which
// was refused as a malformed call instead of finding nothing (the screen then says "Cia_Inv").
TYPED_TEST(DeliveryServerTest, AnEmptyFlightPlanDateFindsNothing) {
  // A default-constructed Variant is null, which is what the editors send before a date is typed.
  EXPECT_TRUE(this->packet("GetCompaninha", {"TODASCIAS", "0001", Variant()}).rows.empty());
  EXPECT_TRUE(this->packet("GetVooTrecho", {"0001", "0001", Variant(), "T"}).rows.empty());
  // Accepting null does not loosen the type check: text in the date position is still refused.
  EXPECT_THROW(this->call("GetCompaninha", {"ABA", "0001", Variant("amanhã")}), rpc::ServerError);
}

// GetDelivery takes the branch first and then the airline, followed by flight, leg and date. Rows
// are expected in delivery number order, so row 0 is delivery 1, and the row indexes below rely on
// that.
TYPED_TEST(DeliveryServerTest, GetDeliveryFormsNumberDescriptionAndDerivedAmounts) {
  const DataPacket leg = this->packet("GetDelivery", {"0001", "0001", "1001", "T1", day()});
  EXPECT_EQ(column(leg, "NRDELIVERY"), "1|2|3|4|5");
  EXPECT_EQ(column(leg, "IDSITDEL"), "1|2|3|4|1");
  // Branch 0001 does not number documents: NUMERO is the delivery number.
  EXPECT_EQ(column(leg, "NUMERO"), "1|2|3|4|5");
  EXPECT_EQ(leg.value(0, "DSDELIVERY"), Variant("1 - Delivery Nacional"));
  EXPECT_EQ(leg.value(0, "VRTOTDESC").toFloat(), 5.0);   // 10 + 0 - 5 + 0
  EXPECT_EQ(leg.value(1, "VRTOTDESC").toFloat(), 12.0);  // -3 + 15
  // The national delivery takes VRTXAERO from VRTXAEROR, while the international one further down
  // takes it from VRTXAEROD.
  EXPECT_EQ(leg.value(0, "VRTXAERO"), leg.value(0, "VRTXAEROR"));
  EXPECT_EQ(leg.value(0, "CDLOCALDELIV"), Variant("PIST"));
  EXPECT_EQ(leg.value(1, "IDDELIEXPSAP"), Variant("S"));
  // The literal date has to agree with day(). If the demo reference day moves, this value, the
  // supply time in the GetServicoDel test and the text date in the refused-arguments test move
  // with it.
  EXPECT_EQ(leg.value(0, "DTHRPLAVOOPV"), Variant(DateTime::fromParts(2026, 12, 18, 7, 30)));
  EXPECT_EQ(leg.value(0, "TXOBSDEL").kind(), VariantKind::Blob);
  EXPECT_NE(leg.value(0, "TXOBSDEL").blobRef().bytes.find("porta traseira"), std::string::npos);
  // Row 3 is delivery 4, which has no observation: the field comes back null, not as an empty
  // blob.
  EXPECT_TRUE(leg.value(3, "TXOBSDEL").isNull());

  const DataPacket international = this->packet("GetDelivery", {"0001", "0002", "2002", "T1", day()});
  ASSERT_EQ(international.rows.size(), 2u);
  EXPECT_EQ(international.value(0, "DSDELIVERY"), Variant("10 - Delivery Internacional"));
  EXPECT_EQ(international.value(0, "VRTXAERO"), international.value(0, "VRTXAEROD"));
  // The two source amounts must differ in the demo data, or the check above would pass whichever
  // one was copied.
  EXPECT_NE(international.value(0, "VRTXAEROD"), international.value(0, "VRTXAEROR"));

  // Branch 0004 numbers its documents: NUMERO is the document number.
  EXPECT_EQ(column(this->packet("GetDelivery", {"4", "1", "1001", "T1", day()}), "NUMERO"),
            "0004-000001|0004-000002");
  // Another day, another leg, nothing.
  EXPECT_EQ(column(this->packet("GetDelivery", {"0001", "0001", "1001", "T1", day(-1)}), "NRDELIVERY"), "14");
  // Flight 1001 has the single leg T1 in the plan, so T2 matches no delivery.
  EXPECT_TRUE(this->packet("GetDelivery", {"0001", "0001", "1001", "T2", day()}).rows.empty());
}

// The answer is an array of two packets: the delivery's service lines, then the one flight plan
// row of its leg. The arguments are branch, delivery, airline, flight, leg and date.
TYPED_TEST(DeliveryServerTest, GetServicoDelAnswersLinesAndFlightPlan) {
  const Variant answer = this->call("GetServicoDel", {"0001", "1", "0001", "1001", "T1", day()});
  ASSERT_EQ(answer.kind(), VariantKind::Array);
  ASSERT_EQ(answer.arrayRef().size(), 2u);
  // This reference points into answer, as plan does below, so answer must stay alive and unchanged
  // while they are read.
  const DataPacket& lines = answer.arrayRef()[0].packetRef();
  EXPECT_EQ(column(lines, "NRITEMPLANSP"), "1|2|3|4");
  EXPECT_EQ(column(lines, "CDARVSERV"), "101001|101002|101004|101005");
  // CDSERVICO is CDARVSERV padded with zeros to ten digits: 101001 becomes 0000101001.
  EXPECT_EQ(column(lines, "CDSERVICO"), "0000101001|0000101002|0000101004|0000101005");
  // Cancelled lines are listed too: item 4, service 101005, has situation 3, and GetPesqServico
  // offers that same service again because its line is cancelled.
  EXPECT_EQ(column(lines, "IDSITSERSP"), "1|2|1|3");
  EXPECT_EQ(column(lines, "SGAGRDEDE"), "Y|Y|TRP|Y");
  EXPECT_EQ(column(lines, "SGCLASSE"), "Y|Y|TRP|Y");
  EXPECT_EQ(column(lines, "IDCICLO"), "CAFE|ALMOCO|LANCHE|ALMOCO");
  EXPECT_EQ(lines.value(0, "QTSESBYPRSP").toFloat(), 3.0);
  EXPECT_EQ(lines.value(2, "QTSERFATSP").toFloat(), 1.0);  // price type 2 bills one
  EXPECT_EQ(lines.value(0, "DSSERVICO"), Variant("Café da manhã econômica"));

  const DataPacket& plan = answer.arrayRef()[1].packetRef();
  ASSERT_EQ(plan.rows.size(), 1u);
  EXPECT_EQ(plan.value(0, "CDEQUIP"), Variant("0001"));
  EXPECT_EQ(plan.value(0, "SGEQUIP"), Variant("A320"));
  EXPECT_EQ(plan.value(0, "SGPREFIXO"), Variant("PR-ABA"));
  EXPECT_EQ(plan.value(0, "DTHRABASTPV"), Variant(DateTime::fromParts(2026, 12, 18, 5, 30)));

  // The leg without registration, and a delivery number of the other branch's numbering.
  const Variant other = this->call("GetServicoDel", {"0001", "9", "0002", "2001", "T1", day()});
  EXPECT_EQ(column(other.arrayRef()[0].packetRef(), "NRDELIVERY"), "9|9");
  // A missing registration arrives as null within an existing plan row; the row itself is not
  // dropped.
  EXPECT_TRUE(other.arrayRef()[1].packetRef().value(0, "SGPREFIXO").isNull());
}

// Unlike GetDelivery, this method takes the airline before the branch. It answers one row per
// service line across the leg's deliveries, so delivery numbers repeat: 4 lines for delivery 1, 2
// for delivery 2, 1 for 3, 2 for 4 and 1 for 5 make 10 rows.
TYPED_TEST(DeliveryServerTest, GetServPlanoTakesTheAirlineFirst) {
  const DataPacket all = this->packet("GetServPlano", {"0001", "0001", "1001", "T1", day()});
  EXPECT_EQ(column(all, "NRDELIVERY"), "1|1|1|1|2|2|3|4|4|5");
  EXPECT_EQ(column(all, "NUMERO"), "1|1|1|1|2|2|3|4|4|5");
  // Row 4 is the first line of delivery 2, after the four lines of delivery 1.
  EXPECT_EQ(all.value(4, "NRNOTAFISC"), Variant("NF5002"));
  EXPECT_EQ(all.value(0, "DSSERVICO"), Variant("Café da manhã econômica"));
  // Airline 0002 at branch 0001 is another leg than airline 0001 at branch 0002.
  EXPECT_EQ(column(this->packet("GetServPlano", {"0002", "0001", "2001", "T1", day()}), "NRDELIVERY"), "9|9");
  EXPECT_EQ(column(this->packet("GetServPlano", {"0001", "0004", "1001", "T1", day()}), "NUMERO"),
            "0004-000001|0004-000002");
}

TYPED_TEST(DeliveryServerTest, SituationAndObservationLookups) {
  // The delivery number travels as text. Surrounding spaces are ignored and an unknown number
  // gives no rows, whereas text that is not a whole number is refused, as a later test shows.
  EXPECT_EQ(column(this->packet("getIdSitDel", {"0001", "2"}), "IDSITDEL"), "2");
  EXPECT_EQ(column(this->packet("getIdSitDel", {"0001", " 4 "}), "IDSITDEL"), "4");
  EXPECT_TRUE(this->packet("getIdSitDel", {"0001", "999"}).rows.empty());

  // Other deliveries of the airline with an observation, the cancelled one's reason left out.
  const DataPacket choices = this->packet("GetPesqObsDel", {"0001", "0001", "1"});
  // The last argument is the delivery being edited, which is left out of its own choices: asking
  // for 1 offers 2, and asking for 2 offers 1. The highest number comes first.
  EXPECT_EQ(column(choices, "NRDELIVERY"), "6|5|2");
  EXPECT_EQ(column(choices, "SGCIA"), "ABA|ABA|ABA");
  EXPECT_EQ(column(choices, "SGTRECHO"), "GRU - BSB|GRU - SDU|GRU - SDU");
  EXPECT_EQ(column(this->packet("GetPesqObsDel", {"0001", "0001", "2"}), "NRDELIVERY"), "6|5|1");

  const DataPacket text = this->packet("GetPesqObsDel2", {"0001", "2"});
  ASSERT_EQ(text.rows.size(), 1u);
  EXPECT_NE(text.value(0, "TXOBSDEL").blobRef().bytes.find("Delivery faturado."), std::string::npos);
}

TYPED_TEST(DeliveryServerTest, GetPesqServicoOffersServicesNotYetOnTheDelivery) {
  const DataPacket all = this->packet("GetPesqServico", {"0001", "1", "0001", ""});
  std::set<std::string> codes;
  for (std::size_t r = 0; r < all.rows.size(); ++r) codes.insert(all.value(r, "CDARVSERV").toText());
  // The set drops repeated codes, so equal sizes prove that each service is offered once.
  EXPECT_EQ(codes.size(), all.rows.size());
  EXPECT_EQ(all.rows.size(), 14u);  // 17 active services less the three live lines of delivery 1
  for (const char* onDelivery : {"101001", "101002", "101004"}) EXPECT_EQ(codes.count(onDelivery), 0u);
  EXPECT_EQ(codes.count("101005"), 1u);  // its line is cancelled

  // The filter matches a service by its short code or by the ten-digit form, with surrounding
  // spaces ignored. A service already on the delivery and an unknown one both give an empty
  // result.
  struct Case {
    const char* filter;
    const char* found;
  } cases[] = {
      {"101003", "0000101003"}, {"0000101003", "0000101003"}, {"  101003 ", "0000101003"},
      {"101001", ""},  // already on the delivery
      {"999999", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    EXPECT_EQ(column(this->packet("GetPesqServico", {"0001", "1", "0001", c.filter}), "CDSERVICO"), c.found);
  }
  const DataPacket one = this->packet("GetPesqServico", {"0001", "1", "0001", "101003"});
  EXPECT_EQ(one.value(0, "SGCLASSE"), Variant("C"));
  EXPECT_EQ(one.value(0, "IDCICLO"), Variant("JANTAR"));
  // An unknown delivery is an error, unlike an unknown service code, which merely finds nothing.
  EXPECT_THROW(this->call("GetPesqServico", {"0001", "999", "0001", ""}), rpc::ServerError);
}

// Two kinds of absence are kept apart: REMO exists but has a null limit, while NONE is no location
// and gives no row at all.
TYPED_TEST(DeliveryServerTest, GetTipoEmissaoDelGivesTheLineLimitOfTheLocation) {
  EXPECT_EQ(this->packet("GetTipoEmissaoDel", {"HANG"}).value(0, "NRMAXSERVDEL").toFloat(), 3.0);
  EXPECT_EQ(this->packet("GetTipoEmissaoDel", {"PIST"}).value(0, "NRMAXSERVDEL").toFloat(), 50.0);
  EXPECT_TRUE(this->packet("GetTipoEmissaoDel", {"REMO"}).value(0, "NRMAXSERVDEL").isNull());
  EXPECT_TRUE(this->packet("GetTipoEmissaoDel", {"NONE"}).rows.empty());
}

// Although it is called like the read methods, GetGerCodigo changes data: each call advances a
// counter stored on the leg's flight plan row. Two calls in a row therefore give consecutive
// numbers, provided nobody else draws from the same leg in between.
TYPED_TEST(DeliveryServerTest, GetGerCodigoGivesAFreshNumberEachCall) {
  const std::vector<Variant> leg{"0001", "0001", "1002", "T1", day()};
  const double first = this->packet("GetGerCodigo", leg).value(0, "NRITEMPLANSP").toFloat();
  EXPECT_GT(first, 3.0);  // the leg holds items 1 to 3
  EXPECT_EQ(this->packet("GetGerCodigo", leg).value(0, "NRITEMPLANSP").toFloat(), first + 1);
  // No plan exists 30 days ahead, so there is no row to count on and the call fails instead of
  // starting a new count.
  EXPECT_THROW(this->call("GetGerCodigo", {"0001", "0001", "1002", "T1", day(30)}), rpc::ServerError);
}

// The counter stops at the last number that can be stored and read back exactly: the call that
// would pass it is refused and leaves the counter where it was.
TYPED_TEST(DeliveryServerTest, GetGerCodigoRefusesToPassTheItemNumbersBound) {
  const std::vector<Variant> leg{"0001", "0001", "1002", "T1", day()};
  // The day's plan of the leg, the one GetGerCodigo counts on.
  const std::string plan =
      " WHERE CDFILIAL = '0001' AND CDCIA = '0001' AND NRVOO = '01002' AND CDTRECHO = 'T1'"
      " AND DTHRPLAVOOPV >= :FROM AND DTHRPLAVOOPV < :UNTIL";
  db::Params params{{"FROM", day()}, {"UNTIL", day(1)}};
  // Reads the counter directly from the table, so the test sees the stored state and not just what
  // the method answers.
  auto counter = [&] {
    return this->database().run([&](db::Connection& c) {
      return c.query("SELECT NRULTITEMPLANSP FROM PLANOVOO" + plan, params)
          .value(0, "NRULTITEMPLANSP")
          .toInt();
    });
  };
  auto setCounter = [&](std::int64_t n) {
    params.set("N", n);
    this->database().run(
        [&](db::Connection& c) { c.execute("UPDATE PLANOVOO SET NRULTITEMPLANSP = :N" + plan, params); });
  };
  // The original value is put back at the end, because the preceding test draws from this same leg
  // and would be refused if the counter were left at its bound.
  const std::int64_t was = counter();
  // Starting one below the bound tests both sides of it: the next call must still give
  // kMaxItemNumber itself, and the one after must be refused.
  setCounter(kMaxItemNumber - 1);
  EXPECT_EQ(this->packet("GetGerCodigo", leg).value(0, "NRITEMPLANSP").toInt(), kMaxItemNumber);
  try {
    this->call("GetGerCodigo", leg);
    ADD_FAILURE() << "a number past the bound was given";
  } catch (const rpc::ServerError& e) {
    // Matching part of the message proves that the call failed because the numbers ran out, not
    // for some other reason.
    EXPECT_NE(std::string(e.what()).find("já usou todos os números de item"), std::string::npos) << e.what();
  }
  // The counter must not have been advanced before the refusal, or it would now stand one past the
  // bound.
  EXPECT_EQ(counter(), kMaxItemNumber);
  setCounter(was);
}

// Six sessions draw eight numbers each from one leg at the same time, so 48 different numbers must
// come out. A counter read and written back in separate unguarded steps could hand the same number
// to two callers.
TYPED_TEST(DeliveryServerTest, GetGerCodigoIsUniqueUnderConcurrentCalls) {
  constexpr int kThreads = 6;
  constexpr int kCalls = 8;
  std::vector<std::unique_ptr<rpc::TNetConnection>> nets;
  // Every thread gets a connection of its own, logged in before the threads start, so logins do
  // not overlap with the calls under test.
  for (int t = 0; t < kThreads; ++t) nets.push_back(this->connectAs("ANA", "ana123"));
  // Both vectors get their full size up front and thread t writes to slot t alone, so no lock is
  // needed and no slot moves while the threads run.
  std::vector<std::vector<double>> got(kThreads);
  std::vector<std::string> failures(kThreads);
  {
    // The enclosing block matters: std::jthread joins in its destructor, so every thread has
    // finished before got and failures are read below.
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // t is captured by value because the loop goes on changing it; the rest is captured by
      // reference and outlives the threads.
      threads.emplace_back([&, t] {
        // An exception leaving a thread's function would end the whole test program, so its text
        // is kept and checked on the main thread.
        try {
          for (int i = 0; i < kCalls; ++i) {
            const Variant r = nets[t]->call("GetGerCodigo", {"0001", "0002", "2001", "T1", day()});
            got[t].push_back(r.packetRef().value(0, "NRITEMPLANSP").toFloat());
          }
        } catch (const std::exception& e) {
          failures[t] = e.what();
        }
      });
    }
  }
  std::set<double> all;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(failures[t], "");
    // Merging into one set exposes duplicates: a number given to two threads, or twice to one,
    // leaves fewer than 48 entries.
    all.insert(got[t].begin(), got[t].end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kCalls));
  EXPECT_GT(*all.begin(), 2.0);  // the leg holds items 1 and 2
}

// The two methods take their arguments in opposite orders: getGOCanExpDelSAP has the branch first,
// getGrOperFecha the operator. An operator without the right gets an empty list, not an error.
TYPED_TEST(DeliveryServerTest, PermissionListsFollowTheSessionOperator) {
  EXPECT_EQ(column(this->packet("getGOCanExpDelSAP", {"0001", "ADMIN"}), "CDGROPCANDELEXPSAP"), "SA");
  EXPECT_EQ(column(this->packet("getGrOperFecha", {"ADMIN", "0001"}), "NMOPERADOR"), "Administrador");
  auto ana = this->connectAs("ANA", "ana123");
  EXPECT_TRUE(ana->call("getGOCanExpDelSAP", {"0001", "ANA"}).packetRef().rows.empty());
  EXPECT_TRUE(ana->call("getGrOperFecha", {"ANA", "0001"}).packetRef().rows.empty());
  auto carla = this->connectAs("CARLA", "carla123");
  EXPECT_EQ(column(carla->call("getGrOperFecha", {"CARLA", "0004"}).packetRef(), "CDOPERADOR"), "CARLA");
  auto daniel = this->connectAs("DANIEL", "daniel123");
  // The trailing space checks that the operator argument is trimmed before it is compared with the
  // session's operator.
  EXPECT_EQ(daniel->call("getGOCanExpDelSAP", {"0002", "DANIEL "}).packetRef().rows.size(), 1u);

  // An operator argument other than the session's is refused, naming the method.
  for (const auto& [method, args] : std::vector<std::pair<std::string, std::vector<Variant>>>{
           {"getGOCanExpDelSAP", {"0001", "ADMIN"}}, {"getGrOperFecha", {"ADMIN", "0001"}}}) {
    try {
      ana->call(method, args);
      ADD_FAILURE() << method << " accepted another operator";
    } catch (const rpc::ServerError& e) {
      EXPECT_NE(std::string(e.what()).find(method), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("differs"), std::string::npos) << e.what();
    }
  }
}

TYPED_TEST(DeliveryServerTest, ReportDeliveriesAndNumberingOption) {
  // The second argument here is the airline, not a branch, and the answer spans branches: the 11
  // rows cover 0001 to 0006.
  const DataPacket leg = this->packet("GetDeliveryRel", {day(), "0001", "1001", "T1"});
  EXPECT_EQ(column(leg, "CDFILIAL"), "0001|0001|0001|0001|0001|0002|0003|0004|0004|0005|0006");
  // The report shows the document number even for branch 0001, where GetDelivery shows the plain
  // delivery number 1.
  EXPECT_EQ(leg.value(0, "NUMERO"), Variant("0001-000001"));
  // An empty leg selects all legs of the flight.
  EXPECT_EQ(column(this->packet("GetDeliveryRel", {day(), "0001", "1002", ""}), "CDTRECHO"), "T1|T2|T3");
  // These answers match the two NUMERO forms seen with GetDelivery: N for 0001, which shows
  // delivery numbers, and S for 0004, which shows document numbers.
  EXPECT_EQ(column(this->packet("GetSeqNum", {"0001"}), "IDUTSEQNUMRE"), "N");
  EXPECT_EQ(column(this->packet("GetSeqNum", {"0004"}), "IDUTSEQNUMRE"), "S");
}

TYPED_TEST(DeliveryServerTest, ArgumentsOfAnotherKindOrCountAreRefused) {
  // The error field is a fragment to look for in the message, and argument positions count from 1.
  // The second case also fixes the order of checks: its fourth argument is a date where text
  // belongs, yet the count of 4 instead of 5 is what gets reported.
  struct Case {
    const char* method;
    std::vector<Variant> args;
    const char* error;
  } cases[] = {
      {"GetDelivery", {"0001", "0001", "1001", "T1", "2026-12-18"}, "argument 5: expected date"},
      {"GetDelivery", {"0001", "0001", "1001", day()}, "expects 5 arguments, got 4"},
      {"GetServPlano", {"0001", "0001", "1001", day(), "T1"}, "argument 4: expected text"},
      {"GetDeliveryRel", {"0001", "1001", "T1", day()}, "argument 1: expected date"},
      {"getIdSitDel", {"0001", "1x"}, "not a whole number"},
      {"GetServicoDel", {"0001", "-1", "0001", "1001", "T1", day()}, "not a whole number"},
      {"setDelivery", {}, "unknown method"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    try {
      this->call(c.method, c.args);
      // ADD_FAILURE records the failure without leaving the test, so the remaining cases still
      // run.
      ADD_FAILURE() << "accepted";
    } catch (const rpc::ServerError& e) {
      EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
    }
  }
}

// Spaces around the operator code are ignored. A wrong password, an unknown operator and an empty
// password all end in the same exception type.
TYPED_TEST(DeliveryServerTest, LoginsCheckTheStoredPasswordHash) {
  EXPECT_NO_THROW(this->connectAs("BRUNO", "bruno123"));
  EXPECT_NO_THROW(this->connectAs(" BRUNO ", "bruno123"));
  EXPECT_THROW(this->connectAs("BRUNO", "bruno124"), rpc::ServerError);
  EXPECT_THROW(this->connectAs("NOBODY", "bruno123"), rpc::ServerError);
  EXPECT_THROW(this->connectAs("BRUNO", ""), rpc::ServerError);
}

// Autoriza answers a plain Bool: wrong password, unknown operator, missing right and unknown
// operation key all give false. An exception is left for a malformed call, such as the one with
// two arguments at the end.
TYPED_TEST(DeliveryServerTest, AutorizaChecksPasswordAndRightOfTheOperation) {
  auto net = std::make_unique<rpc::TNetConnection>(kAuthorizationServerName);
  // The connection takes over the fixture's admin session instead of logging in. The operator
  // being checked is the one in the arguments, so it can differ from the session's.
  net->setSession(this->admin());
  net->connect();
  struct Case {
    const char* key;
    const char* op;
    const char* password;
    bool granted;
  } cases[] = {
      {"OP_DEVE_AUTENTICADA", "CARLA", "carla123", true},
      {"OP_DEVE_AUTENTICADA", "ADMIN", "admin123", true},
      {"OP_DEVE_AUTENTICADA", "ANA", "ana123", false},       // no right
      {"OP_DEVE_AUTENTICADA", "CARLA", "carla12", false},    // wrong password
      {"OP_DEVE_AUTENTICADA", "NOBODY", "carla123", false},  // no such operator
      {"OP_DEVE_AUTENTICADA", "", "", false},
      {"OP_CANEXPDELSAP", "DANIEL", "daniel123", true},
      {"OP_CANEXPDELSAP", "CARLA", "carla123", false},
      {"OP_UNKNOWN", "ADMIN", "admin123", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.op + "/" + c.password);
    const Variant answer = net->call("Autoriza", {c.key, c.op, c.password});
    ASSERT_EQ(answer.kind(), VariantKind::Bool);
    EXPECT_EQ(answer.asBoolStrict(), c.granted);
  }
  EXPECT_THROW(net->call("Autoriza", {"OP_DEVE_AUTENTICADA", "CARLA"}), rpc::ServerError);
}

// Autoriza is no cheaper door for guessing than the login: its checks share the login's count of
// the (normalised) operator code and its refusal waits the same doubling delay.
TYPED_TEST(DeliveryServerTest, AutorizaGuessesShareTheLoginsSlowDown) {
  // This test builds its own session manager and dispatcher, so the short delays apply here alone
  // and the failures counted do not slow logins made through the fixture.
  rpc::SessionOptions options;
  options.failureDelayBase = std::chrono::milliseconds(40);
  options.failureDelayMax = std::chrono::milliseconds(160);
  auto sessions = std::make_shared<rpc::SessionManager>(
      std::make_shared<OperatorAuthenticator>(this->world_->database), options);
  auto dispatcher = std::make_shared<rpc::Dispatcher>(sessions);
  registerAuthorizationServer(*dispatcher, this->world_->database);
  rpc::TNetConnection net(kAuthorizationServerName);
  net.setTransportFactory(rpc::inProcessTransportFactory(dispatcher));
  net.connect();
  net.login("ADMIN", "admin123");

  // A steady clock cannot be set back or forward, so the measured wait is real elapsed time.
  const auto started = std::chrono::steady_clock::now();
  // The first failure waits the base delay of 40 ms. The code " carla" is counted under the same
  // operator as CARLA, whose next delay is then 80 ms.
  EXPECT_FALSE(net.call("Autoriza", {"OP_DEVE_AUTENTICADA", " carla", "guess"}).asBoolStrict());
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(40));
  EXPECT_EQ(sessions->failureDelay("CARLA"), std::chrono::milliseconds(80));
  // A second connection to the other server shares the dispatcher, and with it the session
  // manager. Its failed login therefore continues Autoriza's count, from 80 to 160 ms, which is
  // also the configured maximum.
  rpc::TNetConnection login(kDeliveryServerName);
  login.setTransportFactory(rpc::inProcessTransportFactory(dispatcher));
  login.connect();
  EXPECT_THROW(login.login("CARLA ", "guess"), rpc::ServerError);
  EXPECT_EQ(sessions->failureDelay("carla"), std::chrono::milliseconds(160));
  // The right password still grants once the turn has come, and clears the count.
  EXPECT_TRUE(net.call("Autoriza", {"OP_DEVE_AUTENTICADA", "carla", "carla123"}).asBoolStrict());
  // After a success the delay is back at the base of 40 ms, the value for an operator with no
  // failures counted.
  EXPECT_EQ(sessions->failureDelay("CARLA"), std::chrono::milliseconds(40));
}

}  // namespace
}  // namespace dlv::server::testing
