// The price calculation and the stock checks on the demo data, on SQLite and (with DLV_TEST_PG
// set) on PostgreSQL. Expected prices are worked out by hand from the demo's rules: a service's
// dollar price is a fifth of its local price, its stand-by prices a half (local) and a tenth
// (dollars) of it, and the dollar index of day D+n is 5.17 + 0.01 n for n = -7 .. 1.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/house_routines.h"
#include "core/message_catalogue.h"
#include "core/server_error_text.h"
#include "db/db_backends.h"
#include "server/demo/demo_data.h"
#include "server/pricing/pricing.h"
#include "server/schema/schema.h"

namespace dlv::server {

// Readable failures: gtest finds this through the type's namespace.
static void PrintTo(const PriceQuote& q, std::ostream* os) {
  *os << "{local " << q.local << ", dollar " << q.dollar << ", stand-by " << q.standby << "}";
}

namespace {

using db::testing::BackendNames;
using db::testing::Backends;
using db::testing::DbTest;

// The demo data is loaded relative to this moment. kDay is the same day at midnight, and the day
// offsets in the tests count from it.
const DateTime kToday = DateTime::fromParts(2026, 12, 18, 9, 45);
const DateTime kDay = kToday.date();

// The server-error family as the main screen's catalogue holds it, with a neighbour entry.
const MessageCatalogue& catalogue() {
  // Each line is a key, a bar and the text, with '%s' where the refusal's parameter goes. The
  // static object is parsed once and shared by all the tests.
  static const MessageCatalogue c = MessageCatalogue::fromLines({
      "Cal_Preco|Calculando Preço ...",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): messages written over two lines
      "EVoo_valta|Geração interrompida. Existe mais de uma tabela ativa no momento para a companhia '%s'. "
      "Verifique a validade das tabelas de preço existentes e tente novamente.",
      "Eser_Preco|Geração interrompida. O serviço '%s' possui dois preços vigentes para o dia. Verifique a "
      "vigência do serviço na tabela de preço e tente novamente.",
      "Evoo_Inter|Geração interrompida. Existe mais de um intervalo cadastrado para a quantidade de "
      "passageiros para a companhia '%s'. Verifique a tabela de preço proporcional e tente novamente.\r\n",
      "Eser_Prepr|Geração interrompida. O serviço '%s' possui preço proporcional, mas não possui preço "
      "cadastrado para quantidade de passageiros. Verifique a tabela de preço proporcional e tente "
      "novamente.",
      "Eser_PreDa|Geração interrompida. O serviço '%s' não possui preço  cadastrado para esta data ou possui "
      "preço zero.\r\nVerifique se existe tabela de preço cadastrada para este serviço e se esta tabela se "
      "encontra vigente nesta data.\r\n",
      "Eser_IndFi|Geração interrompida. O serviço nacional '%s' possui preço cadastrado apenas em dólar e "
      "näo "
      "há índce financeiro cadastrado para a data para fazer a conversão para Moeda Corrente. Verifique o "
      "cadastro de índice financeiro ou a tabela de preços e tente novamente.",
      "Eser_CAdRe|Geração interrompida. O serviço internacional '%s' possui preço cadastrado apenas na Moeda "
      "Corrente e näo há índce financeiro cadastrado para a data para fazer a conversão para dólar. "
      "Verifique "
      "o cadastro de índice financeiro ou a tabela de preços e tente novamente.",
      "Alm_Loc_Pr|Não há almoxarifado e localização de pista parametrizado.",
      "Eser_Holbx|Não há almoxarifado e localização de holding box parametrizado para o serviço '%s'.",
  });
  return c;
}

// Takes the path a client would: the error text is read for the price-calculation place, and the
// callback turns the key found in it into the catalogue text.
ServerErrorReading readAtPriceCalculation(const std::string& text) {
  return readServerErrorText(ServerErrorPlace::PriceCalculation, text,
                             [](const std::string& key) { return catalogue().Msg(key); });
}

// The catalogue text of `key` with `parameter` written where its "%s" stands.
std::string expectedMessage(std::string_view key, const std::string& parameter) {
  std::string text = catalogue().Msg(key);
  const std::size_t at = text.find("%s");
  // A text without a placeholder, such as the one about ramp stock, is returned unchanged; its
  // refusal carries an empty parameter.
  if (at != std::string::npos) text.replace(at, 2, parameter);
  return text;
}

// Names one leg of the demo flight plan. The hour and minute have to match the planned time there,
// because a proportional price needs the passenger count stored for exactly that leg.
struct Leg {
  const char* airline;
  const char* flight;
  const char* leg;
  int hour;
  int minute;
};

const Leg kAba1001{"0001", "01001", "T1", 7, 30};   // national, 120 passengers
const Leg kAba1002{"0001", "01002", "T1", 6, 0};    // national, 160 passengers
const Leg kCta2002{"0002", "02002", "T1", 22, 40};  // international, 220 passengers
const Leg kNrt3001{"0003", "03001", "T1", 14, 0};   // two active price tables at branch 0001

// A request for the plan of `leg` on D + planDay; the movement date is D + movementDay.
PriceRequest request(const char* branch, const Leg& leg, const char* serviceTree, int movementDay = 0,
                     int planDay = 0) {
  PriceRequest r;
  r.branch = branch;
  r.airline = leg.airline;
  r.flight = leg.flight;
  r.leg = leg.leg;
  // Adds the leg's time to midnight of the plan day in milliseconds: 7:30 is 450 minutes, or
  // 27,000,000 ms. Only planDay moves this date; movementDay leaves it alone.
  r.flightPlanDate = DateTime::fromMillis(kDay.addDays(planDay).millis() +
                                          (static_cast<std::int64_t>(leg.hour) * 60 + leg.minute) * 60000);
  r.classCode = "0001";
  r.movementDate = kDay.addDays(movementDay);
  // Pads the tree code with zeros to ten characters, the form in which services are stored:
  // "101001" becomes "0000101001".
  r.service = Ajusta(serviceTree, 10);
  r.quantity = 10;
  // The demo's international services.
  const std::string tree = serviceTree;
  // "2" marks an international line and "1" a national one. The type decides the currency of the
  // stand-by price and which missing index leads to a refusal, so a new international demo service
  // must be added here.
  r.serviceType = tree == "102001" || tree == "102002" || tree == "109007" ? "2" : "1";
  r.standbyQuantity = 0;
  return r;
}

// Runs each typed test once per database backend. The base class depends on the template
// parameter, which is why its members are reached through this->.
template <typename Backend>
class PricingTest : public DbTest<Backend> {
 protected:
  void SetUp() override {
    DbTest<Backend>::SetUp();
    // A skip in the base SetUp returns from that function only. Without this check the schema
    // would be created on a backend that is not available.
    if (this->IsSkipped()) return;
    // The tables must exist before the demo rows go in. SetUp runs before each test, so the tests
    // may update prices and dates freely.
    createSchema(this->db());
    loadDemoData(this->db(), kToday);
  }

  PriceQuote price(const PriceRequest& r) { return calculatePrice(this->db(), r); }

  // The refusal of `r`; fails the test when the request is priced or fails otherwise.
  PricingError refusal(const PriceRequest& r) {
    // Only a PricingError counts as a refusal. Any other exception passes through and fails the
    // test under its own message.
    try {
      const PriceQuote quote = price(r);
      // FAIL cannot be used in a function that returns a value, so the failure is recorded and the
      // code goes on.
      ADD_FAILURE() << r.service << " was priced: " << quote.local << " / " << quote.dollar;
    } catch (const PricingError& e) {
      return e;
    }
    // A key that no test expects, so the caller's comparison fails as well instead of working on a
    // missing result.
    return PricingError("none", "");
  }
};
TYPED_TEST_SUITE(PricingTest, Backends, BackendNames);

TYPED_TEST(PricingTest, PricesFromTheTableValidOnTheDay) {
  struct Case {
    const char* what;
    PriceRequest r;
    PriceQuote expected;
  };
  // The expected prices stand in the order local, dollar, stand-by. A band's factor applies to
  // both currencies: 9.00 x 0.8 = 7.20 and 1.80 x 0.8 = 1.44. For 109007 the stand-by price stays
  // 4.50 while the dollar price moves from 8.70 to 8.69, because it is read in dollars from the
  // table and not converted.
  const std::vector<Case> cases = {
      {"plain national price: 18.50, a fifth in dollars, half of it for stand-by",
       request("0001", kAba1001, "101001"),
       {18.50, 3.70, 9.25}},
      {"plain international price: stand-by in dollars, a tenth of 95",
       request("0001", kCta2002, "102001"),
       {95.00, 19.00, 9.50}},
      {"proportional, 120 passengers fall in the band 0-150 at 9.00; no stand-by price",
       request("0001", kAba1001, "101006"),
       {9.00, 1.80, 0.0}},
      {"proportional, 160 passengers fall in the band 151-400 at 9.00 x 0.8",
       request("0001", kAba1002, "101006"),
       {7.20, 1.44, 0.0}},
      {"overlapping bands 0-150 and 100-200: 160 passengers meet only the second, 9.00 x 0.9",
       request("0001", kAba1002, "109003"),
       {8.10, 1.62, 0.0}},
      {"national priced only in dollars: 12.00 x index 5.17 of D",
       request("0001", kAba1001, "109006"),
       {62.04, 12.00, 0.0}},
      {"the same on D-7 (index 5.10): the index of the movement date counts",
       request("0001", kAba1001, "109006", -7),
       {61.20, 12.00, 0.0}},
      {"international priced only in local currency: 45.00 / 5.17 = 8.7040 rounds to 8.70",
       request("0001", kCta2002, "109007"),
       {45.00, 8.70, 4.50}},
      {"the same on D+1: 45.00 / 5.18 = 8.6873 rounds to 8.69",
       request("0001", kCta2002, "109007", 1),
       {45.00, 8.69, 4.50}},
      {"the second price of 109001 ends on D+30; on D+31 only the first one stands",
       request("0001", kAba1001, "109001", 31),
       {3.00, 0.60, 1.50}},
      {"another branch prices from its own table of the airline",
       request("0004", kAba1001, "101002"),
       {32.00, 6.40, 16.00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(this->price(c.r), c.expected);
  }
}

TYPED_TEST(PricingTest, WithoutMovementDateTheFlightPlanDateCounts) {
  // The plan lies on D+1 and the movement on D. Once the movement date is taken away, the index
  // has to come from the plan date, 5.18 instead of 5.17.
  PriceRequest r = request("0001", kAba1001, "109006", 0, 1);
  r.movementDate.reset();
  EXPECT_EQ(this->price(r), (PriceQuote{62.16, 12.00, 0.0}));  // 12.00 x 5.18
  r = request("0001", kAba1001, "109006", 0, 2);
  r.movementDate.reset();
  EXPECT_EQ(this->refusal(r).key(), kKeyNoIndexForLocal);  // no index on D+2
}

TYPED_TEST(PricingTest, StandbyPricedOnlyInTheOtherCurrencyIsConverted) {
  // Removes the local stand-by price of a national service, leaving the dollar one: a tenth of
  // 18.50, or 1.85.
  this->db().execute("UPDATE ITEMTABPRECO SET VRPRECOSBYR = NULL WHERE CDSERVICO = :S",
                     {{"S", Ajusta("101001", 10)}});
  // The opposite case for an international service: the local stand-by price, half of 95.00,
  // remains. Null was used above and zero here, and both have to count as "no price".
  this->db().execute("UPDATE ITEMTABPRECO SET VRPRECOSBYD = 0 WHERE CDSERVICO = :S",
                     {{"S", Ajusta("102001", 10)}});
  // 1.85 x 5.17 = 9.5645; 47.50 / 5.17 = 9.1876.
  EXPECT_EQ(this->price(request("0001", kAba1001, "101001")), (PriceQuote{18.50, 3.70, 9.56}));
  EXPECT_EQ(this->price(request("0001", kCta2002, "102001")), (PriceQuote{95.00, 19.00, 9.19}));
  // Without an index the stand-by price cannot be given in the line's currency.
  const PricingError national = this->refusal(request("0001", kAba1001, "101001", 2));
  EXPECT_EQ(national.key(), kKeyNoIndexForLocal);
  // The refusal names the service by its tree code without the padding zeros, which is how the
  // message shows it.
  EXPECT_EQ(national.parameter(), "101001");
  EXPECT_EQ(this->refusal(request("0001", kCta2002, "102001", 2)).key(), kKeyNoIndexForDollar);
}

TYPED_TEST(PricingTest, APriceInTheDeliverysCurrencyNeedsNoIndex) {
  // 101001 and 102001 carry both currencies: nothing to convert on D+2, which has no index.
  EXPECT_EQ(this->price(request("0001", kAba1001, "101001", 2)), (PriceQuote{18.50, 3.70, 9.25}));
  EXPECT_EQ(this->price(request("0001", kCta2002, "102001", 2)), (PriceQuote{95.00, 19.00, 9.50}));
  // Without its dollar price a line of a national delivery keeps 0 dollars when there is no index.
  this->db().execute("UPDATE ITEMTABPRECO SET VRPRECOD = NULL WHERE CDSERVICO = :S",
                     {{"S", Ajusta("101001", 10)}});
  EXPECT_EQ(this->price(request("0001", kAba1001, "101001", 2)), (PriceQuote{18.50, 0.0, 9.25}));
  EXPECT_EQ(this->price(request("0001", kAba1001, "101001")), (PriceQuote{18.50, 3.58, 9.25}));  // 18.5/5.17
}

// Every price of a line is in its delivery's currency, whatever the service's nationality or the
// line's IDTIPMANUALSP: ABA 1001 is a national leg, CTA 2002 an international one.
TYPED_TEST(PricingTest, TheDeliverysCurrencyDecidesOverTheServicesAndTheLines) {
  struct Case {
    const char* what;
    PriceRequest r;
    PriceQuote expected;
  };
  auto typed = [](PriceRequest r, const char* type) {
    r.serviceType = type;
    return r;
  };
  const std::vector<Case> cases = {
      {"national service on an international delivery: the dollar stand-by price, a tenth of 18.50",
       request("0001", kCta2002, "101001"),
       {18.50, 3.70, 1.85}},
      {"the same whatever the line's type says",
       typed(request("0001", kCta2002, "101001"), "1"),
       {18.50, 3.70, 1.85}},
      {"international service on a national delivery: the local stand-by price, a half of 95",
       request("0001", kAba1001, "102001"),
       {95.00, 19.00, 47.50}},
      {"the same with no type on the line",
       typed(request("0001", kAba1001, "102001"), ""),
       {95.00, 19.00, 47.50}},
      {"a national line type on a national delivery keeps the local stand-by price",
       typed(request("0001", kAba1001, "101001"), "2"),
       {18.50, 3.70, 9.25}},
      {"national priced only in dollars on an international delivery: local by the index",
       request("0001", kCta2002, "109006"),
       {62.04, 12.00, 0.0}},
      {"... and without an index it is still billed, in dollars",
       request("0001", kCta2002, "109006", 2),
       {0.0, 12.00, 0.0}},
      {"international priced only in local currency on a national delivery: the local stand-by price",
       request("0001", kAba1001, "109007"),
       {45.00, 8.70, 22.50}},
      {"... and without an index it is still billed, in local currency",
       request("0001", kAba1001, "109007", 2),
       {45.00, 0.0, 22.50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(this->price(c.r), c.expected);
  }
}

// A price missing in the delivery's currency is converted from the other one by the index of the
// day (5.17 on D); without an index the line is refused, named by the missing conversion.
TYPED_TEST(PricingTest, APriceMissingInTheDeliverysCurrencyIsConvertedOrRefused) {
  db::Connection& c = this->db();
  // 101001 national, local prices only; 102001 international, dollar prices only; 101002 without
  // its dollar stand-by price.
  c.execute("UPDATE ITEMTABPRECO SET VRPRECOD = NULL, VRPRECOSBYD = NULL WHERE CDSERVICO = :S",
            {{"S", Ajusta("101001", 10)}});
  c.execute("UPDATE ITEMTABPRECO SET VRPRECOR = 0, VRPRECOSBYR = NULL WHERE CDSERVICO = :S",
            {{"S", Ajusta("102001", 10)}});
  c.execute("UPDATE ITEMTABPRECO SET VRPRECOSBYD = NULL WHERE CDSERVICO = :S", {{"S", Ajusta("101002", 10)}});
  struct Priced {
    const char* what;
    PriceRequest r;
    PriceQuote expected;
  };
  const std::vector<Priced> priced = {
      {"national on an international delivery: 18.50 / 5.17 = 3.578, stand-by 9.25 / 5.17 = 1.789",
       request("0001", kCta2002, "101001"),
       {18.50, 3.58, 1.79}},
      {"international on a national delivery: 19.00 x 5.17 = 98.23, stand-by 9.50 x 5.17 = 49.115",
       request("0001", kAba1001, "102001"),
       {98.23, 19.00, 49.12}},
      {"only the stand-by price converted: 16.00 / 5.17 = 3.095",
       request("0001", kCta2002, "101002"),
       {32.00, 6.40, 3.09}},
      {"in the service's own currency nothing is converted",
       request("0001", kAba1001, "101001", 2),
       {18.50, 0.0, 9.25}},
  };
  for (const Priced& p : priced) {
    SCOPED_TRACE(p.what);
    EXPECT_EQ(this->price(p.r), p.expected);
  }
  struct Refused {
    const char* what;
    PriceRequest r;
    std::string_view key;
    const char* parameter;
  };
  const std::vector<Refused> refused = {
      {"national, local prices only, international delivery, no index on D+2",
       request("0001", kCta2002, "101001", 2), kKeyNoIndexForDollar, "101001"},
      {"international, dollar prices only, national delivery, no index on D+2",
       request("0001", kAba1001, "102001", 2), kKeyNoIndexForLocal, "102001"},
      {"the stand-by price alone cannot be had in dollars on D+2", request("0001", kCta2002, "101002", 2),
       kKeyNoIndexForDollar, "101002"},
      {"national priced in dollars only, national delivery, D+2", request("0001", kAba1001, "109006", 2),
       kKeyNoIndexForLocal, "109006"},
      {"international in local currency only, international delivery, D+2",
       request("0001", kCta2002, "109007", 2), kKeyNoIndexForDollar, "109007"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    const PricingError e = this->refusal(r.r);
    EXPECT_EQ(e.key(), r.key);
    EXPECT_EQ(e.parameter(), r.parameter);
    EXPECT_EQ(readAtPriceCalculation(e.what()).text, expectedMessage(r.key, r.parameter));
  }
}

TYPED_TEST(PricingTest, OnlyActiveTablesValidOnTheDayCount) {
  db::Connection& c = this->db();
  // The closed-off table of ABA at branch 0001, made valid again but still inactive.
  c.execute("UPDATE TABPRECO SET DTFIMVIGTP = NULL WHERE CDTABPRECO = 'TX00010001'");
  // The table now has no end date and would cover the day, but it is inactive, so the price still
  // comes from the other table alone.
  EXPECT_EQ(this->price(request("0001", kAba1001, "101001")), (PriceQuote{18.50, 3.70, 9.25}));
  // Activating it gives the airline two tables valid on the same day, and the calculation refuses
  // instead of picking one.
  c.execute("UPDATE TABPRECO SET IDATIVOTP = 'S' WHERE CDTABPRECO = 'TX00010001'");
  EXPECT_EQ(this->refusal(request("0001", kAba1001, "101001")).key(), kKeyTwoActiveTables);
  // Active but ended the day before: it does not count again.
  c.execute("UPDATE TABPRECO SET DTFIMVIGTP = :END WHERE CDTABPRECO = 'TX00010001'",
            {{"END", kDay.addDays(-1)}});
  EXPECT_EQ(this->price(request("0001", kAba1001, "101001")), (PriceQuote{18.50, 3.70, 9.25}));
  // NRT's second table ends on D+60: from D+61 only the first one stands.
  EXPECT_EQ(this->refusal(request("0001", kNrt3001, "101002", 60)).key(), kKeyTwoActiveTables);
  // The end date belongs to the validity: D+60 still finds both tables and is refused, while D+61
  // finds one and gives a price.
  EXPECT_EQ(this->price(request("0001", kNrt3001, "101002", 61)), (PriceQuote{32.00, 6.40, 16.00}));
}

TYPED_TEST(PricingTest, EveryRefusalReadsAsItsCatalogueMessage) {
  struct Case {
    const char* what;
    PriceRequest r;
    std::string_view key;
    std::string parameter;
  };
  // The parameter is the airline when two tables or two bands clash, the service's tree code when
  // a price, band or index is at fault, and nothing for missing ramp stock. 109003 is refused here
  // at 120 passengers, yet priced at 160, where only one of its bands applies.
  const std::vector<Case> cases = {
      {"two active tables for NRT", request("0001", kNrt3001, "101002"), kKeyTwoActiveTables, "0003"},
      {"two prices of 109001 valid on D", request("0001", kAba1001, "109001"), kKeyTwoPrices, "109001"},
      {"the second price is still valid on its last day", request("0001", kAba1001, "109001", 30),
       kKeyTwoPrices, "109001"},
      {"proportional without a band for 120 passengers", request("0001", kAba1001, "109002"), kKeyNoBand,
       "109002"},
      {"bands 0-150 and 100-200 both hold 120 passengers", request("0001", kAba1001, "109003"), kKeyTwoBands,
       "0001"},
      {"no price at all", request("0001", kAba1001, "109004"), kKeyNoPrice, "109004"},
      {"zero price", request("0001", kAba1001, "109005"), kKeyNoPrice, "109005"},
      {"before any table of the airline", request("0001", kAba1001, "101001", -400), kKeyNoPrice, "101001"},
      {"national priced in dollars, no index on D+2", request("0001", kAba1001, "109006", 2),
       kKeyNoIndexForLocal, "109006"},
      {"international in local currency, no index on D+2", request("0001", kCta2002, "109007", 2),
       kKeyNoIndexForDollar, "109007"},
      {"branch without ramp stock", request("0006", kAba1001, "101001"), kKeyNoRampStock, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PricingError e = this->refusal(c.r);
    EXPECT_EQ(e.key(), c.key);
    EXPECT_EQ(e.parameter(), c.parameter);
    const std::string text = e.what();
    // The text must begin with the routine's name and the inverted question mark; the search is
    // held to position 0, so finding them further on would not do.
    EXPECT_EQ(text.rfind("CalculaPreco: " + std::string(kInvertedQuestionMark), 0), 0u) << text;
    // Sends the text through the reader as a client would. The key and parameter have to survive
    // the trip and give the catalogue message with its placeholder filled.
    const ServerErrorReading reading = readAtPriceCalculation(text);
    EXPECT_EQ(reading.action, ServerErrorReading::Action::Show) << text;
    EXPECT_EQ(reading.text, expectedMessage(c.key, c.parameter));
    // Two empty texts would also compare equal, so the message must contain something as well.
    EXPECT_FALSE(reading.text.empty());
  }
}

TYPED_TEST(PricingTest, OtherFailuresNameWhatIsMissingAndArePassedOn) {
  // An unknown service is a plain runtime error, not one of the catalogue refusals, so the reader
  // must pass its text on instead of replacing it with a message.
  PriceRequest unknown = request("0001", kAba1001, "999999");
  try {
    this->price(unknown);
    FAIL() << "an unknown service was priced";
  } catch (const PricingError& e) {
    FAIL() << "an unknown service is no catalogue refusal: " << e.what();
  } catch (const std::runtime_error& e) {
    const std::string text = e.what();
    // This error carries the padded ten-character code, unlike the refusals, which show the bare
    // tree code.
    EXPECT_NE(text.find("0000999999"), std::string::npos) << text;
    EXPECT_EQ(readAtPriceCalculation(text).action, ServerErrorReading::Action::PassOn) << text;
  }
  // A proportional price needs the leg's passenger count; a plan that does not exist has none.
  PriceRequest noPlan = request("0001", kAba1001, "101006", 0, 5);
  try {
    this->price(noPlan);
    FAIL() << "priced without a flight plan";
  } catch (const PricingError& e) {
    FAIL() << "a missing flight plan is no catalogue refusal: " << e.what();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("flight plan"), std::string::npos) << e.what();
  }
}

TYPED_TEST(PricingTest, TheRemoteMethodAnswersWithCdsCalcPreco) {
  const DateTime planned = DateTime::fromParts(2026, 12, 18, 22, 40);
  // The eleven arguments follow the order that priceRequestFromArguments reads. Quantity 30,
  // stand-by quantity 2 and class 0002 differ from the request used in the price table above, yet
  // the answer is the same, so the prices are per unit.
  const std::vector<Variant> args = {
      "0001", "0002", "02002", "T1", planned, "0002", kDay, Ajusta("109007", 10), 30.0, "2", 2.0};
  const DataPacket answer = calculaPreco(this->db(), args);
  ASSERT_EQ(answer.rows.size(), 1u);
  EXPECT_EQ(answer.value(0, "VRPRURESESP").toFloat(), 45.00);
  EXPECT_EQ(answer.value(0, "VRPRUDOLSESP").toFloat(), 8.70);
  EXPECT_EQ(answer.value(0, "VRPRUSBYSP").toFloat(), 4.50);
}

// CalculaPreco names the leg, not the delivery: its open deliveries give the currency, and when they
// are none or of both types, the flight does. 101001 (national) has the stand-by prices 9.25 in
// local currency and 1.85 in dollars.
TYPED_TEST(PricingTest, TheRemoteMethodPricesInTheCurrencyOfTheLegsDeliveries) {
  db::Connection& c = this->db();
  // Delivery 5 of branch 0001 is open on ABA 1001 T1 on D, beside delivery 1.
  const DataPacket fifth =
      c.query("SELECT IDSITDEL, NRVOO, CDTRECHO FROM DELIVERY WHERE CDFILIAL = '0001' AND NRDELIVERY = 5");
  ASSERT_EQ(fifth.rows.size(), 1u);
  ASSERT_EQ(fifth.value(0, "IDSITDEL").toText() + fifth.value(0, "NRVOO").toText() +
                fifth.value(0, "CDTRECHO").toText(),
            "101001T1");
  auto standby = [&](const char* airline, const char* flight, const char* leg, int day) {
    const std::vector<Variant> args = {
        "0001", airline, flight, leg, kDay.addDays(day), "0001", kDay, Ajusta("101001", 10), 10.0, "1", 0.0};
    return calculaPreco(c, args).value(0, "VRPRUSBYSP").toFloat();
  };
  struct Case {
    const char* what;
    const char* change;  // SQL run before the case, or nullptr
    const char* airline;
    const char* flight;
    const char* leg;
    int day;
    double expected;
  };
  const std::vector<Case> cases = {
      {"open national deliveries", nullptr, "0001", "01001", "T1", 0, 9.25},
      {"open international deliveries", nullptr, "0002", "02002", "T1", 0, 1.85},
      {"the same on another day, with the flight as the screen types it", nullptr, "0002", "2002", "T1", 2,
       1.85},
      {"only a closed delivery: the national flight's", nullptr, "0001", "01002", "T3", 0, 9.25},
      {"the open deliveries decide over their flight's type",
       "UPDATE VOO SET IDTIPNACVOO = '1' WHERE CDCIA = '0002' AND NRVOO = '02002'", "0002", "02002", "T1", 0,
       1.85},
      {"open deliveries of both types: the flight's, national",
       "UPDATE DELIVERY SET IDTIPNACDEL = '2' WHERE CDFILIAL = '0001' AND NRDELIVERY = 5", "0001", "01001",
       "T1", 0, 9.25},
      {"... and international once the flight is",
       "UPDATE VOO SET IDTIPNACVOO = '2' WHERE CDCIA = '0001' AND NRVOO = '01001'", "0001", "01001", "T1", 0,
       1.85},
      {"only a closed delivery of a flight made international",
       "UPDATE VOO SET IDTIPNACVOO = '2' WHERE CDCIA = '0001' AND NRVOO = '01002'", "0001", "01002", "T3", 0,
       1.85},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    if (k.change != nullptr) c.execute(k.change);
    EXPECT_EQ(standby(k.airline, k.flight, k.leg, k.day), k.expected);
  }
}

// The screen sends the flight-plan date of its header: the day, without the planned time. The
// leg planned that day gives its passenger count all the same.
TYPED_TEST(PricingTest, TheDayOfTheFlightPlanFindsItsPassengerCount) {
  const std::vector<std::pair<Leg, double>> legs = {{kAba1001, 9.00}, {kAba1002, 7.20}};
  for (const auto& [leg, price] : legs) {
    const std::vector<Variant> args = {"0001", leg.airline,          leg.flight, leg.leg, kDay, "0001",
                                       kDay,   Ajusta("101006", 10), 10.0,       "1",     0.0};
    const DataPacket answer = calculaPreco(this->db(), args);
    ASSERT_EQ(answer.rows.size(), 1u) << leg.flight;
    EXPECT_EQ(answer.value(0, "VRPRURESESP").toFloat(), price) << leg.flight;
  }
  // Another day holds no plan of the leg.
  const std::vector<Variant> otherDay = {
      "0001", "0001", "01001", "T1", kDay.addDays(5), "0001", kDay, Ajusta("101006", 10), 10.0, "1", 0.0};
  EXPECT_THROW(calculaPreco(this->db(), otherDay), std::runtime_error);
}

TYPED_TEST(PricingTest, RampStockOfTheBranch) {
  db::Connection& c = this->db();
  // An empty optional means that the check passed; otherwise it holds the error text for the
  // client.
  EXPECT_EQ(checkRampStock(c, "0001"), std::nullopt);
  const std::optional<std::string> manaus = checkRampStock(c, "0006");
  // The text is dereferenced below, so the test has to stop here if there is none.
  ASSERT_TRUE(manaus.has_value());
  EXPECT_EQ(readAtPriceCalculation(*manaus),
            (ServerErrorReading{ServerErrorReading::Action::Show,
                                "Não há almoxarifado e localização de pista parametrizado."}));
  // A blank location is as good as none; so is a branch without commission parameters.
  c.execute("UPDATE PARAMCOMIS SET CDLOCESTPIST = '  ' WHERE CDFILIAL = '0001'");
  // Two spaces stand in the column, so a test for null alone would let this branch through.
  EXPECT_TRUE(checkRampStock(c, "0001").has_value());
  EXPECT_TRUE(checkRampStock(c, "0099").has_value());
}

TYPED_TEST(PricingTest, HoldingBoxOfEachService) {
  db::Connection& c = this->db();
  const std::string tray = Ajusta("109008", 10);
  const std::string breakfast = Ajusta("101001", 10);
  EXPECT_EQ(checkHoldingBox(c, "0001", breakfast), std::nullopt);
  const std::optional<std::string> refusal = checkHoldingBox(c, "0001", tray);
  ASSERT_TRUE(refusal.has_value());
  // The check returns the full error text, so the key has to be parsed out of it before it can be
  // compared.
  EXPECT_EQ(parseServerErrorText(*refusal).key, kKeyNoHoldingBox);
  EXPECT_EQ(readAtPriceCalculation(*refusal).text,
            "Não há almoxarifado e localização de holding box parametrizado para o serviço '109008'.");
  // The text carries the name of the saving routine and not CalculaPreco, although the same reader
  // turns it into a message.
  EXPECT_EQ(refusal->rfind("SetServicoDel: ", 0), 0u) << *refusal;

  // Blanks the holding-box warehouse at branch 0002 only. Branch 0003 must still pass for the same
  // service, which shows that the setting is looked up per branch.
  c.execute("UPDATE SERVALMOX SET CDALMOXHOLBX = ' ' WHERE CDFILIAL = '0002' AND CDSERVICO = :S",
            {{"S", breakfast}});
  EXPECT_TRUE(checkHoldingBox(c, "0002", breakfast).has_value());
  EXPECT_EQ(checkHoldingBox(c, "0003", breakfast), std::nullopt);

  // The save checks the branch first, then each service in order.
  EXPECT_EQ(checkStock(c, "0001", {breakfast}), std::nullopt);
  // The first service passes, so the result is the refusal of the second one, word for word as the
  // single check gives it.
  EXPECT_EQ(checkStock(c, "0001", {breakfast, tray}), checkHoldingBox(c, "0001", tray));
  // Both the branch and the tray could be refused here. Getting the ramp-stock text fixes the
  // order of the two checks.
  EXPECT_EQ(checkStock(c, "0006", {tray}), checkRampStock(c, "0006"));
}

TEST(PricingArguments, ReadsTheElevenArgumentsInOrder) {
  const DateTime planned = DateTime::fromParts(2026, 12, 18, 7, 30);
  // Mixes the forms a caller may send: the movement date comes as ISO text rather than a date
  // value, and the stand-by quantity as an integer that is read as 3.0.
  std::vector<Variant> args = {"0001",       "0001",       "01001", "T1", planned,        "0002",
                               "2026-12-17", "0000101001", 12.5,    "1",  std::int64_t{3}};
  const PriceRequest r = priceRequestFromArguments(args);
  EXPECT_EQ(r.branch, "0001");
  EXPECT_EQ(r.airline, "0001");
  EXPECT_EQ(r.flight, "01001");
  EXPECT_EQ(r.leg, "T1");
  EXPECT_EQ(r.flightPlanDate, planned);
  EXPECT_EQ(r.classCode, "0002");
  EXPECT_EQ(r.movementDate, DateTime::fromParts(2026, 12, 17));
  EXPECT_EQ(r.service, "0000101001");
  EXPECT_EQ(r.quantity, 12.5);
  EXPECT_EQ(r.serviceType, "1");
  EXPECT_EQ(r.standbyQuantity, 3.0);

  // The movement date and the stand-by quantity may be null. The first then stays unset, so the
  // flight-plan date takes over in the calculation, and the second becomes 0.
  args[6] = Variant();
  args[10] = Variant();
  EXPECT_EQ(priceRequestFromArguments(args).movementDate, std::nullopt);
  EXPECT_EQ(priceRequestFromArguments(args).standbyQuantity, 0.0);
}

TEST(PricingArguments, WrongArgumentsAreNamed) {
  // A valid list to start from, with the movement date null. Each case copies it and spoils one
  // entry, so the error can only come from that entry.
  const std::vector<Variant> good = {"0001", "0001",    "01001",      "T1", DateTime::fromParts(2026, 12, 18),
                                     "0002", Variant(), "0000101001", 1.0,  "1",
                                     0.0};
  struct Case {
    std::size_t index;
    Variant value;
    const char* named;
  };
  // The index counts from 0 and the message from 1, so index 4 is reported as argument 5. Values
  // are not bent to fit: a number is refused for the service code, which is text, and the text
  // "12" is refused as a quantity.
  const std::vector<Case> cases = {
      {4, Variant(), "argument 5 (flight-plan date)"},
      {4, "not a date", "argument 5 (flight-plan date)"},
      {6, 3.0, "argument 7 (DTEMISDEL)"},
      {7, std::int64_t{101001}, "argument 8 (CDSERVICO)"},
      {8, "12", "argument 9 (QTATUAPRODSP)"},
  };
  for (const Case& c : cases) {
    std::vector<Variant> args = good;
    args[c.index] = c.value;
    try {
      priceRequestFromArguments(args);
      ADD_FAILURE() << c.named << " was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  // Leaves out the last argument, giving ten; a short list is refused, not filled up with a
  // default stand-by quantity.
  std::vector<Variant> tooFew(good.begin(), good.end() - 1);
  EXPECT_THROW(priceRequestFromArguments(tooFew), std::invalid_argument);
}

TEST(PricingPacket, CalcPrecoHasTheThreeFloatPricesInOneRecord) {
  // The braces fill the quote in the order local, dollar, stand-by, and the packet's columns must
  // keep that order.
  const DataPacket packet = calcPrecoPacket({18.5, 3.7, 9.25});
  ASSERT_EQ(packet.fields.size(), 3u);
  const char* names[] = {"VRPRURESESP", "VRPRUDOLSESP", "VRPRUSBYSP"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(packet.fields[i].name, names[i]);
    EXPECT_EQ(packet.fields[i].type, FieldType::Float);
  }
  ASSERT_EQ(packet.rows.size(), 1u);
  // The record is a plain answer, so it must not arrive marked as a change.
  EXPECT_EQ(packet.rows[0].kind, RowKind::Unchanged);
  EXPECT_EQ(packet.value(0, "VRPRURESESP").kind(), VariantKind::Float);
  EXPECT_EQ(packet.value(0, "VRPRURESESP").toFloat(), 18.5);
  EXPECT_EQ(packet.value(0, "VRPRUDOLSESP").toFloat(), 3.7);
  EXPECT_EQ(packet.value(0, "VRPRUSBYSP").toFloat(), 9.25);
}

TEST(PricingErrorText, FitsTheReadersFieldsAndHoldsNoDatabaseMarker) {
  const PricingError e(kKeyNoPrice, "12345678901234567890");  // the widest tree code
  // Parses the text that the constructor built and expects every part back whole: a parameter of
  // 20 characters must not be cut off by the reader.
  const ServerErrorParts parts = parseServerErrorText(e.what());
  EXPECT_EQ(parts.form, ServerErrorForm::InvertedQuestion);
  EXPECT_EQ(parts.key, "Eser_PreDa");
  EXPECT_EQ(parts.parameter, "12345678901234567890");
  // Oracle error codes start with these letters, so a refusal containing them could be mistaken
  // for a database error.
  EXPECT_EQ(std::string(e.what()).find("ORA"), std::string::npos);
}

}  // namespace
}  // namespace dlv::server
